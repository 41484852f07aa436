// The one place where JSON text and the base library's records meet.
//
// Reading: an object becomes an IDataStruct, an array an IGeneralArray, a string a string (UTF-8
// to UTF-16), true/false a bool, an integer in the signed 32-bit range an int, a larger
// non-negative one that fits 32 bits an unsigned, any other number a double, null a string member
// set from a null pointer.
//
// Writing: strings, ints, unsigneds, bools, doubles, child records and arrays; an empty string
// member, an empty child record and an empty array are written as null; an unsigned 64-bit value
// as the signed integer of its low 32 bits; members of any other type are left out. Text is
// styled as jsoncpp's StyledWriter lays it out, with non-ASCII text as raw UTF-8.
//
// Everything handed out through an out parameter carries one reference for the receiver; a
// failure leaves no record with the caller.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include <atl/atl.h>
#include <json/value.h>

#include <QuarneBase/IDataStruct.h>

// Strict JSON (no comments; the root must be an object) to a record. A parse failure is logged
// at level 16 and gives E_FAIL.
HRESULT JsonStringToStructData(const std::string& json, IDataStruct** out);
// The same for the local server's decoded query text, without the log line.
HRESULT JsonStringToStructData(CStringA json, IDataStruct** out);
// The same for UTF-16 text.
HRESULT BstrToStructData(BSTR json, IDataStruct** out);

// value must be an object.
HRESULT JsonValueToStructData(const Json::Value& value, IDataStruct** out);
HRESULT JsonValueToArrayData(const Json::Value& value, IGeneralArray** out);

Json::Value StructDataToJsonValue(IDataStruct* record);
void ArrayDataToJsonValue(IGeneralArray* array, Json::Value& out);
// The record as styled JSON text (UTF-8), ending with a line feed.
HRESULT StructDataToJsonString(std::string& out, IDataStruct* record);

// A value as styled text: three blanks per level, " : " between key and value, members in
// ascending byte order of their keys, short arrays of plain values on one line, a final line
// feed; strings and keys as raw UTF-8.
std::string ToStyledUtf8String(const Json::Value& value);
