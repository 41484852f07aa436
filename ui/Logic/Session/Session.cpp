/*
 * Implements CSession's setters and getters, each of which holds m_lock for its whole body. A
 * reader therefore never sees a SignIn that is only partly written. Getters return by value, so
 * the copy is made while the lock is still held.
 */
#include "Session/Session.h"

void CSession::SignedIn(const SignIn& signIn)
{
    base::AutoLock hold(m_lock);
    m_signIn = signIn;
    m_signedIn = true;
}

void CSession::SignInFailed()
{
    base::AutoLock hold(m_lock);
    // Only the flag changes: m_signIn keeps the last successful answer, so Ticket(), UserName()
    // and the others still return it after a refusal.
    m_signedIn = false;
}

void CSession::SetTypedAccount(const std::string& account)
{
    base::AutoLock hold(m_lock);
    m_typedAccount = account;
}

void CSession::SetMachineId(const std::string& machineId)
{
    base::AutoLock hold(m_lock);
    m_machineId = machineId;
}

void CSession::SetTicket(const std::string& ticket)
{
    base::AutoLock hold(m_lock);
    // Replaces only the ticket inside m_signIn and leaves m_signedIn as it was, so IsSignedIn()
    // can stay false while Ticket() returns this value.
    m_signIn.ticket = ticket;
}

bool CSession::IsSignedIn() const
{
    base::AutoLock hold(m_lock);
    return m_signedIn;
}

std::string CSession::Ticket() const
{
    base::AutoLock hold(m_lock);
    return m_signIn.ticket;
}

std::wstring CSession::UserName() const
{
    base::AutoLock hold(m_lock);
    return m_signIn.userName;
}

std::wstring CSession::Account() const
{
    base::AutoLock hold(m_lock);
    return m_signIn.account;
}

std::string CSession::TypedAccount() const
{
    base::AutoLock hold(m_lock);
    return m_typedAccount;
}

std::wstring CSession::PhotoPath() const
{
    base::AutoLock hold(m_lock);
    return m_signIn.photoPath;
}

int CSession::SchoolId() const
{
    base::AutoLock hold(m_lock);
    return m_signIn.schoolId;
}

int CSession::UserId() const
{
    base::AutoLock hold(m_lock);
    return m_signIn.userId;
}

std::string CSession::MachineId() const
{
    base::AutoLock hold(m_lock);
    return m_machineId;
}
