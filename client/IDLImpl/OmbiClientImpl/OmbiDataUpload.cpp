#include "OmbiDataUpload.h"

COmbiDataUpload::COmbiDataUpload(IThinOmbiClient* client) : m_client(client) {}

COmbiDataUpload::~COmbiDataUpload()
{
    Close();
}

void COmbiDataUpload::Close()
{
    // The channel has no connection yet: the transport comes with the upload protocol.
}
