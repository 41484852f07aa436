/*
 * Builds the operation window from XML_OPERATIONWND. LoadSettings always succeeds, and
 * FillExamList only checks for a null array.
 */
#include "OperationDlg/OperationDlg.h"

COperationDlg::COperationDlg() : soui::SHostWnd(L"LAYOUT:XML_OPERATIONWND") {}

HRESULT COperationDlg::LoadSettings() { return S_OK; }

HRESULT COperationDlg::FillExamList(IGeneralArray* exams) { return exams ? S_OK : E_INVALIDARG; }
