/*
 * Implements a list of tagged values, where each slot holds a string or an int, and creates
 * process messages. Getters check both the index and the slot's type and return an empty string, 0
 * or VTYPE_INVALID when either fails. Setters grow the list to reach their index, so writing slot
 * 5 of an empty list makes six slots, the first five default-constructed.
 */
#include "cef/CefValues.h"

CefRefPtr<CefListValue> CefListValue::Create()
{
    return new CefListValue;
}

bool CefListValue::SetSize(size_t size)
{
    // Can also shrink the list, dropping values past size; it always reports success.
    m_values.resize(size);
    return true;
}

CefValueType CefListValue::GetType(size_t index) const
{
    return index < m_values.size() ? m_values[index].type : VTYPE_INVALID;
}

CefString CefListValue::GetString(size_t index) const
{
    return index < m_values.size() && m_values[index].type == VTYPE_STRING ? m_values[index].text : CefString();
}

int CefListValue::GetInt(size_t index) const
{
    return index < m_values.size() && m_values[index].type == VTYPE_INT ? m_values[index].number : 0;
}

bool CefListValue::SetString(size_t index, const CefString& value)
{
    if (index >= m_values.size())
        m_values.resize(index + 1);
    m_values[index] = Value{VTYPE_STRING, value, 0};
    return true;
}

bool CefListValue::SetInt(size_t index, int value)
{
    if (index >= m_values.size())
        m_values.resize(index + 1);
    m_values[index] = Value{VTYPE_INT, CefString(), value};
    return true;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name)
{
    return new CefProcessMessage(name);
}
