// The operation window: a host window over the layout "XML_OPERATIONWND".
#pragma once

#include <string>

#include <soui/SHostWnd.h>

#include <QuarneBase/IDataStruct.h>

class COperationDlg : public soui::SHostWnd {
public:
    COperationDlg();

    // The account the teacher typed at sign-in, in the ANSI code page: the key of its settings.
    void SetAccount(const std::string& account) { m_account = account; }
    const std::string& GetAccount() const { return m_account; }
    // Loads the settings of the account.
    HRESULT LoadSettings();
    // Fills the exam drop-down from the platform's exam records.
    HRESULT FillExamList(IGeneralArray* exams);

private:
    std::string m_account;
};
