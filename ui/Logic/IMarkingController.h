// What the operation window's link asks of the controller: the signed-in user, the requests of
// exams and plans, the start of a scan, the label client and the close. The upload itself is the
// upload controller's (UploadController/IUploadController.h). Called on the UI thread.
#pragma once

#include <windows.h>

#include <string>

class IMarkingController {
public:
    // The signed-in user, as the sign-in result stored it.
    virtual void GetUserName(std::wstring& userName) const = 0;
    virtual void GetPhotoPath(std::wstring& photo) const = 0;
    virtual HRESULT GetSchoolId(int& schoolId) const = 0;

    // Requests to the client library; their answers come back through the controller.
    virtual HRESULT RequestExamList(int schoolId, int checkMode) = 0;
    virtual HRESULT RequestCreatePlan(BSTR planName, int schoolId, int examId) = 0;

    // The scanner's source choice ends and the upload controller's scan starts.
    virtual HRESULT StartScan() = 0;

    // Starts the label client for the signed-in user.
    virtual void PrintQRCode() = 0;

    // Closing: a negative answer keeps the window; ExitApplication ends the process.
    virtual HRESULT CanCloseOperationWindow() = 0;
    virtual void ExitApplication() = 0;

protected:
    ~IMarkingController() = default;
};
