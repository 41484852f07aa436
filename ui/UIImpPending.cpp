// Sink handlers whose work belongs to the sign-in results and to the upload pipeline. Until those
// are in place each accepts the call and changes nothing; their own files take them over.
#include "UIImp.h"

HRESULT CUIImp::OnServerConnectNotify(int) { return 0; }
HRESULT CUIImp::OnUploadStartNotify(int, BSTR, BSTR) { return 0; }
HRESULT CUIImp::OnUploadFilesNotify(int, BSTR) { return 0; }
