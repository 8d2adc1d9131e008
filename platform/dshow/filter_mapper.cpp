/*
 * Stores filters and filter categories in the registry and lists them again. RegisterFilter writes
 * one key per filter under its category's Instance key, with pins and merit packed by
 * encodeFilterData into a binary value; enumerateCategory reads such keys back and unpacks the
 * merit with decodeFilterData. Categories are themselves entries under
 * CLSID_ActiveMovieCategories, so the same listing serves categoryExists. Writes go to the single
 * root chosen for writing, while reads go through a list of roots. The mapper object is reached
 * through a class object registered during static initialization.
 */
#include "platform/dshow/filter_mapper.h"

#include <cstring>
#include <map>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_runtime.h"
#include "platform/com/task_memory.h"
#include "platform/win/registry.h"

namespace zk::dshow {
namespace {

using com::ClassesRoot;

// Pin flags of the binary registration data.
constexpr DWORD kPinZero = 0x1;
constexpr DWORD kPinRendered = 0x2;
constexpr DWORD kPinMany = 0x4;
constexpr DWORD kPinOutput = 0x8;
// Sizes are in bytes and must match what the encoder writes. The header is four 32-bit words:
// version, merit, pin count and zero. A pin takes six words and a media type four: tag, zero, and
// the offsets of its major and minor identifiers.
constexpr size_t kHeaderBytes = 16;
constexpr size_t kPinBytes = 24;
constexpr size_t kTypeBytes = 16;

// Lowest byte first whatever the host order: 0x0102 is stored as 02 01 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The caller must have checked that four bytes exist at this offset. Each byte is widened before
// shifting, so the top one can't run into a sign bit.
uint32_t get32(std::span<const uint8_t> in, size_t at) {
    return uint32_t{in[at]} | uint32_t{in[at + 1]} << 8 | uint32_t{in[at + 2]} << 16 |
           uint32_t{in[at + 3]} << 24;
}
// A tag is one digit and three letters. The digit wraps after nine, so pin 11 gets "1pi3"; the
// decoder compares only the letters.
void putTag(std::vector<uint8_t>& out, size_t index, const char* tail) {
    out.push_back(static_cast<uint8_t>('0' + index % 10));
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(tail[i]));
}
// Copied bytewise because the offset need not be aligned for a GUID.
GUID guidAt(std::span<const uint8_t> in, size_t at) {
    GUID g;
    std::memcpy(&g, in.data() + at, sizeof g);
    return g;
}

std::string narrow(const OLECHAR* text) {
    if (!text) return {};
    size_t n = 0;
    while (text[n]) ++n;
    return com::utf8FromUtf16({text, n});
}

std::string instanceKeyPath(const ClassesRoot& root, REFCLSID category) {
    return com::classKeyPath(root, category) + "\\Instance";
}

// Asks for the size first, then fetches the text. A missing value and one of another type both
// give an empty string. Stored terminators are trimmed, so four bytes holding "abc" and a zero
// become three characters.
std::string readString(const win::RegistryKey& key, const char* name) {
    uint32_t type = 0, size = 0;
    if (key.queryValue(name, &type, nullptr, &size) != win::ERROR_SUCCESS || type != win::REG_SZ)
        return {};
    std::string text(size, '\0');
    key.queryValue(name, &type, text.data(), &size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// A missing value gives an empty vector, which decodeFilterData turns down as shorter than a
// header.
std::vector<uint8_t> readBinary(const win::RegistryKey& key, const char* name) {
    uint32_t size = 0;
    if (key.queryValue(name, nullptr, nullptr, &size) != win::ERROR_SUCCESS) return {};
    std::vector<uint8_t> data(size);
    key.queryValue(name, nullptr, data.data(), &size);
    return data;
}

// Names one registered filter by category and instance. It carries the class identifier itself, so
// binding needs no look-up of the instance key.
class Moniker final : public CUnknown, public IMoniker {
  public:
    Moniker(const CLSID& category, std::string instance, const CLSID& filter)
        : CUnknown("Moniker"),
          category_(category),
          instance_(std::move(instance)),
          filter_(filter) {}
    ZK_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IMoniker) return GetInterface(static_cast<IMoniker*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT GetDisplayName(IUnknown*, IMoniker*, LPOLESTR* name) override {
        if (!name) return E_POINTER;
        const std::u16string text =
            com::utf16FromUtf8("@device:sw:" + com::guidToString(category_) + "\\" + instance_);
        // The extra element holds the terminator, which the copy below includes. The caller owns
        // the buffer and frees it with CoTaskMemFree.
        auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        if (!out) return E_OUTOFMEMORY;
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
        *name = out;
        return S_OK;
    }
    HRESULT BindToObject(IUnknown*, IMoniker*, REFIID riid, void** ppv) override {
        return CoCreateInstance(filter_, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    }

  private:
    CLSID category_;
    std::string instance_;
    CLSID filter_;
};

// Has no fields: everything a call changes is in the registry, so separate mapper objects see the
// same data.
class FilterMapper final : public CUnknown, public IFilterMapper2 {
  public:
    FilterMapper() : CUnknown("Filter mapper") {}
    ZK_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IFilterMapper2)
            return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // Makes two keys: an entry among the categories, whose CLSID value is what categoryExists
    // compares, and the category's own Instance key for its filters.
    HRESULT CreateCategory(REFCLSID category, DWORD merit, const OLECHAR* description) override {
        const ClassesRoot root = com::classesRootForWriting();
        win::RegistryKey key;
        const std::string path =
            instanceKeyPath(root, CLSID_ActiveMovieCategories) + "\\" + com::guidToString(category);
        if (int32_t rc = key.create(root.root, path)) return com::hresultFromRegistry(rc);
        key.setString("FriendlyName", narrow(description));
        key.setString("CLSID", com::guidToString(category));
        key.setDword("Merit", merit);
        if (int32_t rc = key.close()) return com::hresultFromRegistry(rc);
        // The category's own key, where its filters' instances go.
        win::RegistryKey instances;
        return com::hresultFromRegistry(
            instances.create(root.root, instanceKeyPath(root, category)));
    }

    HRESULT UnregisterFilter(const CLSID* category, const OLECHAR* instance,
                             REFCLSID filter) override {
        const ClassesRoot root = com::classesRootForWriting();
        // These defaults must stay equal to those in RegisterFilter, or a filter registered
        // without an instance name or category would not be found here.
        const std::string name = instance ? narrow(instance) : com::guidToString(filter);
        if (!win::Hive::validKeyPath(name)) return E_INVALIDARG;
        const int32_t rc = win::deleteKey(
            root.root, instanceKeyPath(root, category ? *category : CLSID_LegacyAmFilterCategory) +
                           "\\" + name);
        return com::hresultFromRegistry(rc);
    }

    HRESULT RegisterFilter(REFCLSID filter, const OLECHAR* name, IMoniker** moniker,
                           const CLSID* category, const OLECHAR* instance,
                           const REGFILTER2* registration) override {
        // Cleared before any check, so every failure leaves the caller with a null moniker.
        if (moniker) *moniker = nullptr;
        if (!name || !registration) return E_POINTER;
        if (registration->dwVersion != 1) return E_NOTIMPL;
        if (registration->cPins && !registration->rgPins) return E_POINTER;
        const CLSID& cat = category ? *category : CLSID_LegacyAmFilterCategory;
        const std::string instanceName = instance ? narrow(instance) : com::guidToString(filter);
        // A backslash would create a nested key, while enumerateCategory lists only the direct
        // subkeys of the category.
        if (!win::Hive::validKeyPath(instanceName) || instanceName.find('\\') != std::string::npos)
            return E_INVALIDARG;
        const ClassesRoot root = com::classesRootForWriting();
        win::RegistryKey key;
        if (int32_t rc = key.create(root.root, instanceKeyPath(root, cat) + "\\" + instanceName))
            return com::hresultFromRegistry(rc);
        key.setString("FriendlyName", narrow(name));
        key.setString("CLSID", com::guidToString(filter));
        const std::vector<uint8_t> data = encodeFilterData(*registration);
        key.setValue("FilterData", win::REG_BINARY, data);
        if (int32_t rc = key.close()) return com::hresultFromRegistry(rc);
        // The moniker is optional and is built only after the key has closed without error, so it
        // names an entry that was written.
        if (moniker) {
            auto* m = new (std::nothrow) Moniker(cat, instanceName, filter);
            if (!m) return E_OUTOFMEMORY;
            return GetInterface(static_cast<IMoniker*>(m), reinterpret_cast<void**>(moniker));
        }
        return S_OK;
    }
};

// The mapper's class object.
class MapperFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
            return GetInterface(static_cast<IClassFactory*>(this), ppv);
        return E_NOINTERFACE;
    }
    // One object for the whole process, never destroyed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return createFilterMapper(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT mapperClassObject(REFCLSID, REFIID riid, void** ppv) {
    // Built on the first request and shared by all later ones; the language makes this
    // initialization happen once even with several threads.
    static MapperFactory factory;
    return factory.QueryInterface(riid, ppv);
}

// The comma expression runs the registration and yields true, which gives the constant a value and
// ties the call to static initialization.
const bool kMapperRegistered =
    (com::registerPlatformClass(CLSID_FilterMapper2, &mapperClassObject), true);

}  // namespace

// Writes the header, then each pin followed by its media types, then the identifiers. One pin with
// one type takes 16 + 24 + 16 = 56 bytes, so its major identifier lands at 56 and a different
// minor one at 72, 88 bytes in all. Offsets count from the start of the data.
std::vector<uint8_t> encodeFilterData(const REGFILTER2& registration) {
    std::vector<uint8_t> out;
    put32(out, 2);
    put32(out, registration.dwMerit);
    put32(out, registration.cPins);
    put32(out, 0);
    // Records first, identifier offsets patched once the identifiers are placed.
    std::vector<std::pair<size_t, GUID>> guidRefs;
    for (ULONG p = 0; p < registration.cPins; ++p) {
        const REGFILTERPINS& pin = registration.rgPins[p];
        // A null type array counts as no types, whatever nMediaTypes says, so the written count
        // matches the records that follow.
        const UINT types = pin.lpMediaType ? pin.nMediaTypes : 0;
        putTag(out, p, "pi3");
        put32(out, (pin.bZero ? kPinZero : 0) | (pin.bRendered ? kPinRendered : 0) |
                       (pin.bMany ? kPinMany : 0) | (pin.bOutput ? kPinOutput : 0));
        put32(out, 0);  // instances
        put32(out, types);
        put32(out, 0);  // mediums
        put32(out, 0);  // no pin category
        for (UINT t = 0; t < types; ++t) {
            const REGPINTYPES& type = pin.lpMediaType[t];
            putTag(out, t, "ty3");
            put32(out, 0);
            // out.size() is the position of the placeholder written next, which is where the
            // offset is patched in later. A null type pointer is stored as GUID_NULL.
            guidRefs.emplace_back(out.size(), type.clsMajorType ? *type.clsMajorType : GUID_NULL);
            put32(out, 0);
            guidRefs.emplace_back(out.size(), type.clsMinorType ? *type.clsMinorType : GUID_NULL);
            put32(out, 0);
        }
    }
    std::map<GUID, size_t> placed;
    for (const auto& [at, guid] : guidRefs) {
        // Equal identifiers share one copy. If major and minor were the same in the example above,
        // both offsets would be 56 and the data would end at 72.
        auto it = placed.find(guid);
        if (it == placed.end()) {
            it = placed.emplace(guid, out.size()).first;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&guid);
            out.insert(out.end(), bytes, bytes + sizeof guid);
        }
        put32At(out, at, static_cast<uint32_t>(it->second));
    }
    return out;
}

// All or nothing: a wrong version, tag, length or identifier offset gives no result, not a partial
// list.
std::optional<FilterData> decodeFilterData(std::span<const uint8_t> in) {
    if (in.size() < kHeaderBytes || get32(in, 0) != 2) return std::nullopt;
    FilterData data;
    data.merit = get32(in, 4);
    const uint32_t pins = get32(in, 8);
    size_t at = kHeaderBytes;
    auto guidOk = [&](uint32_t offset) {
        // The offset is compared with the size before subtracting, so the unsigned difference
        // can't wrap. With 88 bytes, offset 72 leaves 16 and passes, while 73 leaves 15 and fails.
        return offset >= kHeaderBytes && offset <= in.size() && in.size() - offset >= sizeof(GUID);
    };
    for (uint32_t p = 0; p < pins; ++p) {
        // The offset moves on only past records already found to fit, so it never exceeds the size
        // and the subtraction can't wrap. A pin count larger than the data ends here too.
        if (in.size() - at < kPinBytes || std::memcmp(in.data() + at + 1, "pi3", 3) != 0)
            return std::nullopt;
        RegisteredPin pin;
        const uint32_t flags = get32(in, at + 4);
        pin.zero = flags & kPinZero, pin.rendered = flags & kPinRendered;
        pin.many = flags & kPinMany, pin.output = flags & kPinOutput;
        const uint32_t types = get32(in, at + 12);
        at += kPinBytes;
        for (uint32_t t = 0; t < types; ++t) {
            if (in.size() - at < kTypeBytes || std::memcmp(in.data() + at + 1, "ty3", 3) != 0)
                return std::nullopt;
            const uint32_t major = get32(in, at + 8), minor = get32(in, at + 12);
            if (!guidOk(major) || !guidOk(minor)) return std::nullopt;
            pin.mediaTypes.emplace_back(guidAt(in, major), guidAt(in, minor));
            at += kTypeBytes;
        }
        data.pins.push_back(std::move(pin));
    }
    return data;
}

// Merges the category's entries from the reading roots, in the order these are given. An instance
// name found in an earlier root hides the same name in a later one, so "Foo" hides "foo".
std::vector<RegisteredFilter> enumerateCategory(REFCLSID category) {
    std::vector<RegisteredFilter> out;
    std::map<std::string, bool> seen;  // lower-case instance names already listed
    // Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, stay as they are.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    for (const ClassesRoot& root : com::classesRootsForReading()) {
        const std::string base = instanceKeyPath(root, category);
        std::vector<std::string> names;
        // A root where the category can't be listed is passed over, and the others still count.
        if (win::enumerateSubkeys(root.root, base, names) != win::ERROR_SUCCESS) continue;
        for (const std::string& name : names) {
            // The name is marked before its key is opened, so even an entry that can't be opened
            // hides later ones.
            if (!seen.emplace(lower(name), true).second) continue;
            win::RegistryKey key;
            if (key.open(root.root, base + "\\" + name) != win::ERROR_SUCCESS) continue;
            RegisteredFilter entry;
            entry.instance = name;
            // An entry with a missing or malformed CLSID is still listed, with GUID_NULL as its
            // class.
            entry.clsid = com::parseGuid(readString(key, "CLSID")).value_or(GUID_NULL);
            entry.friendlyName = readString(key, "FriendlyName");
            entry.perUser = root.root == win::RegistryRoot::CurrentUser;
            if (const auto data = decodeFilterData(readBinary(key, "FilterData")))
                entry.merit = data->merit;
            // A separate Merit value overrides the packed one. CreateCategory writes the former
            // and RegisterFilter the latter. The size goes in as the room available and comes back
            // as the length stored, hence the check for 4.
            uint32_t type = 0, merit = 0, size = 4;
            if (key.queryValue("Merit", &type, &merit, &size) == win::ERROR_SUCCESS &&
                type == win::REG_DWORD && size == 4)
                entry.merit = merit;
            out.push_back(std::move(entry));
        }
    }
    return out;
}

bool categoryExists(REFCLSID category) {
    for (const RegisteredFilter& entry : enumerateCategory(CLSID_ActiveMovieCategories))
        if (entry.clsid == category) return true;
    return false;
}

HRESULT createFilterMapper(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* mapper = new (std::nothrow) FilterMapper;
    if (!mapper) return E_OUTOFMEMORY;
    // This temporary reference keeps the object alive during the query. Releasing it leaves only
    // the caller's reference on success and destroys the mapper if the interface is refused.
    mapper->NonDelegatingAddRef();
    const HRESULT hr = mapper->NonDelegatingQueryInterface(riid, ppv);
    mapper->NonDelegatingRelease();
    return hr;
}

}  // namespace zk::dshow
