// CSession: the sign-in state of the program, held once: the ticket (UTF-8), the teacher's name,
// account and photo, the account as typed at sign-in, the school and user ids, the machine id and
// whether a sign-in succeeded. The sign-in result writes it on the network library's thread; the
// windows, the upload threads and the label client's start read it. Any thread: one lock guards
// every field, and every getter hands out a copy.
#pragma once

#include <string>

#include <base/lock.h>

class CSession {
public:
    // What a successful sign-in answers.
    struct SignIn {
        std::string ticket;  // UTF-8
        std::wstring userName;
        std::wstring account;
        std::wstring photoPath;
        int schoolId = 0;
        int userId = 0;
    };

    CSession() = default;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // A successful sign-in: its answer, and the signed-in flag set.
    void SignedIn(const SignIn& signIn);
    // A refused sign-in: the flag cleared; what an earlier sign-in stored stays.
    void SignInFailed();
    // The account as the teacher typed it (UTF-8), before the answer comes.
    void SetTypedAccount(const std::string& account);
    // The machine's id, as it names this computer to the sheet server.
    void SetMachineId(const std::string& machineId);
    // The ticket alone (tests and the upload road's own runs).
    void SetTicket(const std::string& ticket);

    bool IsSignedIn() const;
    std::string Ticket() const;
    std::wstring UserName() const;
    std::wstring Account() const;
    std::string TypedAccount() const;
    std::wstring PhotoPath() const;
    int SchoolId() const;
    int UserId() const;
    std::string MachineId() const;

private:
    mutable base::Lock m_lock;
    SignIn m_signIn;
    std::string m_typedAccount;
    std::string m_machineId;
    bool m_signedIn = false;
};
