// Binding the library as the programs do: by file name and DllGetClassObject, nothing registered.
#include "CobrelTestSupport.h"

// The first check expects no object from the library to be alive yet. Each live service keeps
// CanUnloadNow at S_FALSE until both are released, and a failed creation must not leave one
// behind.
TEST(CobrelBinding, ClassObjectsCreateTheServicesAndTheLockCountFollowsThem)
{
    ASSERT_EQ(S_OK, CobrelLibrary::Get().CanUnloadNow());

    CComPtr<IHttpRequestService> requests = CreateService<IHttpRequestService>(CLSID_HttpRequestService);
    CComPtr<IDownloadService> downloads = CreateService<IDownloadService>(CLSID_DownloadService);
    ASSERT_TRUE(requests);
    ASSERT_TRUE(downloads);
    EXPECT_EQ(S_FALSE, CobrelLibrary::Get().CanUnloadNow());

    // Each class makes only its own service.
    CComPtr<IUnknown> wrong;
    // The download class refuses the request interface, and an interface ID used as a class ID
    // finds no class object and leaves factory null.
    EXPECT_EQ(E_NOINTERFACE, CobrelLibrary::Get().Create(CLSID_DownloadService, IID_IHttpRequestService,
                                                         reinterpret_cast<void**>(&wrong)));
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              CobrelLibrary::Get().GetClassObject(IID_IHttpRequestService, IID_IClassFactory,
                                                  reinterpret_cast<void**>(&factory)));
    EXPECT_FALSE(factory);

    requests.Release();
    EXPECT_EQ(S_FALSE, CobrelLibrary::Get().CanUnloadNow());
    downloads.Release();
    EXPECT_EQ(S_OK, CobrelLibrary::Get().CanUnloadNow());
}
