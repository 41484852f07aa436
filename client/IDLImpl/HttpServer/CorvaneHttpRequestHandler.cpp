/*
 * Turns a request of the local server into a call of CHttpRequestProcess::Process and writes the
 * resulting record back as JSON. handleRequest sends the status and content type, then writes the
 * body that Answer computes from the URI. Answer splits the URI at its last '?' and parses the
 * query's value as JSON. It falls back to one of three fixed HTML pages when the path does not
 * match, when Process fails or gives nothing, or when the answer cannot be turned into JSON.
 */
#include "CorvaneHttpRequestHandler.h"

#include <windows.h>
#include <oleauto.h>

#include <exception>
#include <vector>

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"
#include "IDLImpl/HttpRequestProcess.h"
#include "IDLImpl/OmbiClientImpl/JsonLib.h"
#include "SplitString.h"
#include "XLog.h"

namespace {

const wchar_t kSourceFile[] = L"IDLImpl\\HttpServer\\CorvaneHttpRequestHandler";

const char kStarted[] = "<h1>Ombi Projector startted!</h1>";
const char kFailed[] = "<h1>Ombi Projector failed to start!</h1>";
const char kUnknown[] = "<h1>Ombi projector unknown request!</h1>";

// Converts with the thread's ANSI code page, so non-ASCII path pieces depend on that setting.
CComBSTR AnsiToBstr(const CStringA& text)
{
    const CStringW wide = MultiByteToCStringW(text, CP_THREAD_ACP);
    return CComBSTR(wide.GetString());
}

// The record that the query's value holds as URL-encoded JSON, or NULL.
CComPtr<IDataStruct> ParseParameters(const CStringA& query)
{
    CComPtr<IDataStruct> record;
    // Only the first '=' counts and the name before it is ignored: "?p=%7B%7D" decodes "%7B%7D" to
    // "{}".
    const int equals = query.Find('=');
    if (equals < 0)
        return record;
    std::string decoded;
    if (FAILED(QuarneBase::CurURLDecode(query.Mid(equals + 1), decoded)))
        return record;
    // A JSON parse failure gives NULL rather than a partial record.
    if (FAILED(JsonStringToStructData(CStringA(decoded.c_str()), &record)))
        record.Release();
    return record;
}

}  // namespace

CCorvaneHttpRequestHandler::CCorvaneHttpRequestHandler(CHttpRequestProcess* process) : m_pProcess(process) {}

CCorvaneHttpRequestHandler::~CCorvaneHttpRequestHandler() = default;

void CCorvaneHttpRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response)
{
    // Nothing may escape to the server's worker: whatever happens, the answer is a 200 page.
    try {
        response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
        response.setContentType("text/html");
        // send() commits the status and headers, so a throw while computing the body leaves a 200
        // with an empty body.
        std::ostream& out = response.send();
        const std::string body = Answer(m_pProcess, request.getURI());
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
    } catch (const std::exception& error) {
        XLog(64, L"CCorvaneHttpRequestHandler::handleRequest exception %hs", error.what());
    } catch (...) {
        XLog(64, L"CCorvaneHttpRequestHandler::handleRequest unknown exception");
    }
}

std::string CCorvaneHttpRequestHandler::Answer(CHttpRequestProcess* process, const std::string& uri)
{
    const CStringA text(uri.c_str());
    // The path ends at the last "?", so a second "?" belongs to the path.
    const int question = text.ReverseFind('?');
    const CStringA path = question < 0 ? text : text.Left(question);
    // query keeps its leading '?'; ParseParameters only looks past the first '='.
    const CStringA query = question < 0 ? CStringA() : text.Mid(question);

    std::vector<CStringA> pieces;
    SplitString(path, pieces, "/");

    XLog(64, L"request uri:%hs", text.GetString());

    if (!process) {
        OMBI_ASSERT_OUT(kSourceFile, L"m_pProcess", L"request handler without a process");
        return std::string();
    }

    CComPtr<IDataStruct> param;
    if (!query.IsEmpty())
        param = ParseParameters(query);

    // The process is asked only for paths that split into exactly two pieces, the first being
    // "projector" in any case. The module passed on is that piece as received.
    if (pieces.size() != 2 || pieces[0].CompareNoCase("projector") != 0)
        return kUnknown;

    CComBSTR module = AnsiToBstr(pieces[0]);
    CComBSTR action = AnsiToBstr(pieces[1]);
    CComPtr<IDataStruct> result;
    const HRESULT hr = process->Process(module, action, param, &result);
    if (FAILED(hr) || !result)
        return kFailed;
    std::string json;
    if (FAILED(StructDataToJsonString(json, result)) || json.empty())
        return kStarted;
    return json;
}
