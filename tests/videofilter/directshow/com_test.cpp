// COM rules of the layer: aggregation, enumerators, the class factory, unloading, persisting and media types.
#include <windows.h>

#include <gtest/gtest.h>

#include "image/dib_factory.h"
#include "test_filters.h"
#include "videofilter/directshow/base/class_factory.h"
#include "videofilter/directshow/base/enumerators.h"
#include "videofilter/directshow/base/module_entry.h"
#include "videofilter/directshow/base/persist_stream.h"

namespace qor::testing_graph {
namespace {

// {6f1d2a40-93c1-4c57-9a55-0d2b8e31c701}
constexpr CLSID kCopyClass = {0x6f1d2a40, 0x93c1, 0x4c57, {0x9a, 0x55, 0x0d, 0x2b, 0x8e, 0x31, 0xc7, 0x01}};

// The creation function that the class table names. The factory passes the aggregating object, or
// null, straight through to the filter, and the result is set before construction begins.
CUnknown* CreateCopy(IUnknown* outer, HRESULT* result) {
  *result = S_OK;
  return new CopyTransform(outer, kCopyClass);
}

const FactoryTemplate kTemplates[] = {{L"Copy", &kCopyClass, &CreateCopy, nullptr}};

// An outer object that aggregates a filter and answers IBaseFilter through it.
class Outer : public IUnknown {
 public:
  // Answers only IUnknown itself, so that the pair has one identity, and asks the inner unknown
  // for everything else. m_Inner must therefore be filled before any other interface is requested.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return m_Inner->QueryInterface(riid, object);
  }
  // A plain counter serves here: the object lives on the test's stack, so Release never deletes
  // it, and the test can read the count directly.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_References; }

  // The inner object's own unknown, filled by CreateInstance. Holding it does not raise the outer
  // count, as otherwise the two objects would keep each other alive.
  ComRef<IUnknown> m_Inner;
  // The 1 stands for the stack variable itself, so one interface handed out makes it 2.
  ULONG m_References = 1;
};

// Each test runs between a matching CoInitializeEx and CoUninitialize. The COM references are
// locals of the test bodies, so they are gone before TearDown closes COM.
class Com : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }
  Watchdog m_Watchdog;
};

TEST_F(Com, AnAggregatedFilterDelegatesEverythingButItsOwnUnknown) {
  // The baseline is taken before the block, and the block ends before the comparison, so that the
  // outer object has let go of the inner one by then.
  const LONG before = LiveObjectCount();
  {
    Outer outer;
    ComRef<IClassFactory> factory;
    ASSERT_EQ(GetClassObject(kTemplates, kCopyClass, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComRef<IBaseFilter> direct;
    // An aggregating caller must ask for IUnknown, because it needs the inner object's own unknown
    // to control its lifetime. Any other interface is refused, and the result pointer stays null.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, direct.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(direct.Get(), nullptr);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.m_Inner.PutVoid()), S_OK);

    ComRef<IBaseFilter> filter;
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
    // References and identity belong to the outer object.
    EXPECT_EQ(outer.m_References, 2u);
    ComRef<IUnknown> identity;
    // Asking the inner filter's interface for IUnknown has to lead back to the outer object, or a
    // client would see two identities for one object.
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    identity.Reset();
    // The inner unknown answers for the inner object and counts its own references.
    ComRef<IUnknown> inner;
    ASSERT_EQ(outer.m_Inner->QueryInterface(IID_IUnknown, inner.PutVoid()), S_OK);
    EXPECT_EQ(inner.Get(), outer.m_Inner.Get());
    ComRef<IMediaFilter> media;
    EXPECT_EQ(outer.m_Inner->QueryInterface(IID_IMediaFilter, media.PutVoid()), S_OK);
    ComRef<IPersist> persist;
    EXPECT_EQ(outer.m_Inner->QueryInterface(IID_IPersist, persist.PutVoid()), S_OK);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kCopyClass));
    ComRef<IClassFactory> none;
    EXPECT_EQ(outer.m_Inner->QueryInterface(IID_IClassFactory, none.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(outer.m_Inner->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // media, persist and filter each count on the outer object, although the first two were asked
    // of the inner unknown, while inner counts on the inner object. With the first three released,
    // the outer count is back at its initial 1.
    media.Reset();
    persist.Reset();
    filter.Reset();
    inner.Reset();
    EXPECT_EQ(outer.m_References, 1u);
    // The inner filter and the factory are both still alive here, so the module must stay loaded.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    factory.Reset();
  }
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST_F(Com, TheFactoryServesOnlyItsClassesAndCountsLocks) {
  ComRef<IClassFactory> factory;
  // An interface identifier serves as a class identifier that is not in the table. The next two
  // calls name the right class and fail on the interface and on the null result pointer instead.
  EXPECT_EQ(GetClassObject(kTemplates, IID_IBaseFilter, IID_IClassFactory, factory.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(GetClassObject(kTemplates, kCopyClass, IID_IBaseFilter, factory.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(GetClassObject(kTemplates, kCopyClass, IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(GetClassObject(kTemplates, kCopyClass, IID_IClassFactory, factory.PutVoid()), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // The factory itself lives.

  ComRef<IBaseFilter> filter;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);
  ComRef<IPin> pin;
  ASSERT_EQ(filter->FindPin(L"Output", pin.Put()), S_OK);
  filter.Reset();
  // The lock outlives the factory that took it, which is released on the next line. From here on
  // the pin and the lock are what hold the module.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  PIN_INFO info{};
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);  // The pin's reference kept the filter.
  EXPECT_EQ(std::wstring(info.achName), L"Output");
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  // QueryPinInfo hands out the filter with a reference added, which the caller has to release, or
  // the final unload check would still find a live object.
  info.pFilter->Release();
  pin.Reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // The lock is still held.
  // No factory is left to call LockServer(FALSE) on, so the lock count is lowered directly.
  ChangeServerLocks(-1);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// The two pins come in a fixed order, input then output, and each pin or media type that Next
// returns belongs to the caller, who must release or delete it.
TEST_F(Com, EnumeratorsStepSkipResetAndClone) {
  CopyTransform* copy = nullptr;
  ComRef<IBaseFilter> filter = Make(copy);
  ComRef<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);

  IPin* got[3] = {};
  // Starts at a value that no call here returns, so that a count left unwritten shows.
  ULONG fetched = 9;
  // Without a place for the count, only one item may be asked for. The refused call does not move
  // the position: the next one still gets the input pin.
  EXPECT_EQ(pins->Next(2, got, nullptr), E_POINTER);
  ASSERT_EQ(pins->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], static_cast<IPin*>(copy->InputPin()));
  got[0]->Release();
  ComRef<IEnumPins> clone;
  ASSERT_EQ(pins->Clone(clone.Put()), S_OK);
  // Three asked, one left.
  ASSERT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], static_cast<IPin*>(copy->OutputPin()));
  got[0]->Release();
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The clone stayed where it was made.
  ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], static_cast<IPin*>(copy->OutputPin()));
  got[0]->Release();
  EXPECT_EQ(pins->Reset(), S_OK);
  // Skipping exactly to the end succeeds, and one step further gives S_FALSE. Skipping three of
  // two also gives S_FALSE and leaves the position at the end, so Next finds nothing.
  EXPECT_EQ(pins->Skip(2), S_OK);
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  EXPECT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(3), S_FALSE);
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);

  // Types: none on the output before the input is connected; the source pin has one.
  ComRef<IEnumMediaTypes> types;
  ASSERT_EQ(copy->OutputPin()->EnumMediaTypes(types.Put()), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  PushSource* source = nullptr;
  ComRef<IBaseFilter> sourceFilter = Make(source, 1);
  ASSERT_EQ(source->Pin().EnumMediaTypes(types.Put()), S_OK);
  AM_MEDIA_TYPE* two[2] = {};
  ASSERT_EQ(types->Next(2, two, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_TRUE(IsSameMediaType(*two[0], Rgb24Type().Get()));
  DeleteMediaType(two[0]);
  EXPECT_EQ(types->Skip(1), S_FALSE);
  EXPECT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Skip(1), S_OK);
  ComRef<IEnumMediaTypes> typesClone;
  // The clone is made after the only type was skipped, so it starts at the end. Resetting the
  // original afterwards makes the type available there again.
  ASSERT_EQ(types->Clone(typesClone.Put()), S_OK);
  EXPECT_EQ(typesClone->Next(1, &type, nullptr), S_FALSE);
  EXPECT_EQ(types->Reset(), S_OK);
  ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
  DeleteMediaType(type);
}

TEST_F(Com, FilterInfoStatesAndPinIds) {
  CopyTransform* copy = nullptr;
  ComRef<IBaseFilter> filter = Make(copy);
  FILTER_INFO info{};
  ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.achName[0], L'\0');
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_POINTER);

  ComRef<IPin> pin;
  EXPECT_EQ(filter->FindPin(L"Elsewhere", pin.Put()), VFW_E_NOT_FOUND);
  ASSERT_EQ(filter->FindPin(L"Input", pin.Put()), S_OK);
  LPWSTR id = nullptr;
  ASSERT_EQ(pin->QueryId(&id), S_OK);
  EXPECT_EQ(std::wstring(id), L"Input");
  // The identifier string is allocated for the caller with the COM task allocator and must be
  // freed with it.
  CoTaskMemFree(id);

  // States without connections: Run passes through Pause, Stop returns to the start.
  FILTER_STATE state{};
  EXPECT_EQ(filter->Run(1000), S_OK);
  ASSERT_EQ(filter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  EXPECT_EQ(copy->StartTime(), 1000);
  EXPECT_EQ(filter->Pause(), S_OK);
  ASSERT_EQ(filter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  EXPECT_EQ(filter->Stop(), S_OK);
  ASSERT_EQ(filter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(copy->m_Starts, 0);  // Nothing streams without both pins connected.

  // The clock is held and handed back; stream time counts from the run's start.
  ComRef<IReferenceClock> clock;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock, clock.PutVoid()),
            S_OK);
  REFERENCE_TIME time = 0;
  EXPECT_EQ(copy->StreamTime(time), VFW_E_NO_CLOCK);
  ASSERT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
  ComRef<IReferenceClock> back;
  ASSERT_EQ(filter->GetSyncSource(back.Put()), S_OK);
  EXPECT_EQ(back.Get(), clock.Get());
  REFERENCE_TIME now = 0;
  ASSERT_EQ(clock->GetTime(&now), S_OK);
  // Times are in units of 100 ns, so 50000000 is five seconds. Stream time is the clock's time
  // minus the start, hence negative until the start is reached and never below -50000000.
  ASSERT_EQ(filter->Run(now + 50000000), S_OK);  // Five seconds from now.
  ASSERT_EQ(copy->StreamTime(time), S_OK);
  EXPECT_LT(time, 0);
  EXPECT_GT(time, -50000001);
  EXPECT_EQ(filter->Stop(), S_OK);
  EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
}

// A stream in memory, for IPersistStream.
ComRef<IStream> MemoryStream() {
  // With no memory given, the stream allocates its own, and TRUE makes it free that memory on its
  // last release.
  ComRef<IStream> stream;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  return stream;
}

// A minimal persistent object with a single value as its data and a version chosen by the test.
// CUnknown must stay the first base, because its GetOwner supplies the argument for
// CPersistStream.
class Persisting : public CUnknown, public CPersistStream {
 public:
  explicit Persisting(DWORD version) : CUnknown(nullptr), CPersistStream(GetOwner()), m_Version(version) {}
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    *clsid = kCopyClass;
    return S_OK;
  }
  DWORD m_Value = 0;

 protected:
  HRESULT WriteToStream(IStream* stream) override { return stream->Write(&m_Value, sizeof m_Value, nullptr); }
  HRESULT ReadFromStream(IStream* stream) override { return stream->Read(&m_Value, sizeof m_Value, nullptr); }
  int SizeMax() override { return 512; }
  DWORD GetSoftwareVersion() override { return m_Version; }

 private:
  DWORD m_Version;
};

TEST_F(Com, PersistsAVersionFieldBeforeTheObjectsData) {
  Persisting saved(7);
  ULARGE_INTEGER size{};
  ASSERT_EQ(saved.GetSizeMax(&size), S_OK);
  // The 512 bytes of SizeMax plus a version field of 12 wide characters at 2 bytes each: 512 + 24
  // = 536.
  EXPECT_EQ(size.QuadPart, 536u);
  saved.m_Value = 0xC0FFEE;
  saved.SetDirty(true);
  EXPECT_EQ(saved.IsDirty(), S_OK);
  ComRef<IStream> stream = MemoryStream();
  ASSERT_EQ(saved.Save(stream.Get(), TRUE), S_OK);
  EXPECT_EQ(saved.IsDirty(), S_FALSE);

  // 24 bytes of version text, then the four bytes of the value.
  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 28u);
  LARGE_INTEGER zero{};
  // Saving left the position at the end, so reading has to go back to the start first.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  wchar_t field[12] = {};
  stream->Read(field, sizeof field, nullptr);
  // Eleven digits and a space fill the field with no terminating null, so the string is built with
  // an explicit length.
  EXPECT_EQ(std::wstring(field, 12), L"00000000007 ");

  // The stream was saved as version 7. Software of the same or a later version reads it, while
  // version 6 refuses it before touching the data, so both the value and the loaded version remain
  // 0.
  const struct {
    DWORD ours;
    HRESULT expected;
  } cases[] = {{7, S_OK}, {9, S_OK}, {6, VFW_E_INVALID_FILE_VERSION}};
  for (const auto& c : cases) {
    Persisting loaded(c.ours);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(loaded.Load(stream.Get()), c.expected) << c.ours;
    EXPECT_EQ(loaded.m_Value, c.expected == S_OK ? 0xC0FFEEu : 0u) << c.ours;
    EXPECT_EQ(loaded.LoadedVersion(), c.expected == S_OK ? 7u : 0u) << c.ours;
  }

  // Text that is no version, and a stream too short for one.
  ComRef<IStream> garbage = MemoryStream();
  // The x breaks the run of digits. Twelve characters, 24 bytes without the terminating null, make
  // a field of full length, so it is the content that is rejected; the 10 bytes written below fail
  // on length instead.
  const wchar_t text[] = L"0000000x007 ";
  garbage->Write(text, 24, nullptr);
  garbage->Seek(zero, STREAM_SEEK_SET, nullptr);
  Persisting loaded(7);
  EXPECT_EQ(loaded.Load(garbage.Get()), VFW_E_INVALID_FILE_VERSION);
  ComRef<IStream> shortStream = MemoryStream();
  shortStream->Write(text, 10, nullptr);
  shortStream->Seek(zero, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(loaded.Load(shortStream.Get()), STG_E_READFAULT);
  EXPECT_EQ(loaded.Load(nullptr), E_POINTER);
}

TEST_F(Com, MediaTypesCopyDeeplyAndCompareByFormatBytes) {
  const MediaType original = Rgb24Type();
  MediaType copy = original;
  // Two separate format blocks are the precondition for the next step: with a shared block, the
  // edit would change both types and they would still compare equal.
  ASSERT_NE(copy.Get().pbFormat, original.Get().pbFormat);
  EXPECT_TRUE(IsSameMediaType(copy.Get(), original.Get()));
  reinterpret_cast<VIDEOINFOHEADER*>(copy.Get().pbFormat)->bmiHeader.biWidth = 7;
  EXPECT_FALSE(IsSameMediaType(copy.Get(), original.Get()));

  // Fields left zero act as wildcards. With only the major type set, the pattern is partial and
  // matches any video type; once the subtype is set to RGB32, it no longer matches the RGB24
  // original.
  AM_MEDIA_TYPE pattern{};
  pattern.majortype = MEDIATYPE_Video;
  EXPECT_TRUE(IsPartialMediaType(pattern));
  EXPECT_TRUE(MatchesMediaType(original.Get(), pattern));
  pattern.subtype = MEDIASUBTYPE_RGB32;
  EXPECT_FALSE(MatchesMediaType(original.Get(), pattern));
  EXPECT_FALSE(IsPartialMediaType(original.Get()));

  AM_MEDIA_TYPE* task = CreateMediaType(original.Get());
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(IsSameMediaType(*task, original.Get()));
  DeleteMediaType(task);
  // Deleting null is allowed and does nothing.
  DeleteMediaType(nullptr);
}

// Calls the entry point by hand with the reasons the loader would give. Thread attach must leave
// the factory as it is; only process detach gives it up.
TEST_F(Com, TheModuleEntryHoldsTheImageFactoryFromAttachToDetach) {
  const HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_TRUE(ModuleMain(self, DLL_PROCESS_ATTACH, nullptr));
  const DIBFactoryHandle attached = CDIBFactory::GetInstance();
  EXPECT_EQ(CDIBFactory::GetInstance(), attached);
  EXPECT_TRUE(ModuleMain(self, DLL_THREAD_ATTACH, nullptr));
  EXPECT_EQ(CDIBFactory::GetInstance(), attached);
  EXPECT_EQ(ModuleInstance(), self);
  EXPECT_TRUE(ModuleMain(self, DLL_PROCESS_DETACH, nullptr));
  // Let go of: the next request makes another.
  EXPECT_NE(CDIBFactory::GetInstance(), attached);
}

}  // namespace
}  // namespace qor::testing_graph
