// One upload channel: a long-lived connection to the sheet server and the steps of the upload
// protocol that run over it.
#pragma once

#include <atl/atl.h>

#include "OmbiClient/IThinOmbiClient.h"

class COmbiDataUpload {
public:
    // Keeps the client object alive for as long as the channel exists.
    explicit COmbiDataUpload(IThinOmbiClient* client);
    virtual ~COmbiDataUpload();

    COmbiDataUpload(const COmbiDataUpload&) = delete;
    COmbiDataUpload& operator=(const COmbiDataUpload&) = delete;

    // Closes the channel's connection; a closed channel reconnects on its next connect step.
    void Close();

private:
    CComPtr<IThinOmbiClient> m_client;
};
