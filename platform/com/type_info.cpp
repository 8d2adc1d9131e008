/*
 * Serves type descriptions through reference-counted library and type objects, and calls members
 * by identifier. LoadTypeLib finds a module's registered description function by resolved path,
 * loading the module if needed, and wraps the result in a TypeLib; CreateTypeLib wraps a
 * description directly. Each TypeInfo holds its library and reads the shared, constant description
 * in place. Name lookups and Invoke walk the same list of members, own ones before inherited ones,
 * and Invoke then arranges and converts the arguments before handing them to the target. The
 * registry of modules is process-wide and guarded by one mutex.
 */
#include "platform/com/type_info.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/com/com_runtime.h"

namespace zk::com {

// The pointer leads into params, so it holds only while that vector is unchanged. The first
// flagged parameter is taken.
const ParamDesc* FuncDesc::retval() const {
    for (const ParamDesc& p : params)
        if (p.flags & PARAMFLAG_FRETVAL) return &p;
    return nullptr;
}

// At most one parameter is subtracted, while Invoke skips each one flagged as retval. The two
// agree as long as a description flags no more than one.
size_t FuncDesc::inputCount() const {
    return params.size() - (retval() ? 1 : 0);
}

// The match is exact, case included, and the first type of that name wins. Null also tells
// members() that a base such as IUnknown is not described in this library, which ends its walk.
const TypeDesc* TypeLibDesc::find(std::string_view typeName) const {
    for (const TypeDesc& t : types)
        if (t.name == typeName) return &t;
    return nullptr;
}

namespace {

// Compares UTF-16 units with UTF-8 bytes one to one, which lines up for ASCII names; only A to Z
// are folded.
bool sameNameIgnoringCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended into a huge
    // value.
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A null string gives an empty view, so callers need no check of their own. The view borrows the
// caller's characters.
std::u16string_view wideView(LPCOLESTR s) {
    if (!s) return {};
    size_t n = 0;
    while (s[n]) ++n;
    return {s, n};
}

// A null out means the caller does not want this string and counts as success; otherwise the
// caller owns the new BSTR.
HRESULT answerString(std::string_view text, BSTR* out) {
    if (!out) return S_OK;
    *out = bstrFromUtf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Reference counting shared by the two objects of this file.
template <class I>
class Counted : public I {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The answer is cleared before the identifier is tested, so a refused request leaves null
        // rather than a stale pointer.
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == iid_) return GetInterface(static_cast<I*>(this), ppv);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The result of the atomic decrement is kept in a local: just one thread can see zero, and
        // after the delete the member must not be read again.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    explicit Counted(const IID& iid) : iid_(iid) {}
    // Virtual because Release deletes through this class; without it the destructors of TypeLib
    // and TypeInfo would not run, and the library's module reference would leak.
    virtual ~Counted() = default;

  private:
    // Held by reference, not copied, so the identifier given to the constructor must outlive the
    // object.
    const IID& iid_;
    // Starts at zero: a new object belongs to nobody until a first reference is taken, so it must
    // be handed out through an interface pointer at once.
    std::atomic<ULONG> refs_{0};
};

class TypeLib;

class TypeInfo final : public Counted<ITypeInfo> {
  public:
    TypeInfo(TypeLib* lib, UINT index);

    HRESULT GetTypeDesc(const TypeDesc** ppDesc) override {
        if (!ppDesc) return E_POINTER;
        *ppDesc = &desc_;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override;
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    HRESULT Invoke(IInvokeTarget* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override;

  private:
    // Members of this type and its bases within the library, nearest first.
    std::vector<const FuncDesc*> members() const;
    const FuncDesc* findByMemid(MEMBERID memid) const;
    const FuncDesc* select(MEMBERID memid, WORD flags) const;

    ComPtr<ITypeLib> lib_;  // keeps the description alive
    // This and desc_ refer into the description owned by the library. It is constant, so its
    // vectors do not move, and lib_ must be held for as long as these are used.
    const TypeLibDesc& libDesc_;
    const TypeDesc& desc_;
    UINT index_;
};

class TypeLib final : public Counted<ITypeLib> {
  public:
    // `modulePin`: a load reference on the module the description came from
    // (dlopen handle, or null), so that the module stays while the library lives.
    explicit TypeLib(std::shared_ptr<const TypeLibDesc> desc, void* modulePin = nullptr)
        : Counted(IID_ITypeLib), desc_(std::move(desc)), modulePin_(modulePin) {}
    ~TypeLib() override {
        desc_.reset();  // the description's code may live in the pinned module
        if (modulePin_) ::dlclose(modulePin_);
    }

    const TypeLibDesc& desc() const { return *desc_; }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(desc_->types.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        // Each call makes a new object, so two requests for one index give different pointers. The
        // cast to ITypeInfo* matters: the caller reads the void pointer back as exactly that type.
        return GetInterface(static_cast<ITypeInfo*>(new TypeInfo(this, index)),
                            reinterpret_cast<void**>(ppTInfo));
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (!kind) return E_POINTER;
        if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = desc_->types[index].kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        for (UINT i = 0; i < desc_->types.size(); ++i)
            if (desc_->types[i].guid == guid) return GetTypeInfo(i, ppTInfo);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibDesc(const TypeLibDesc** ppDesc) override {
        if (!ppDesc) return E_POINTER;
        *ppDesc = desc_.get();
        return S_OK;
    }
    HRESULT GetDocumentation(int32_t index, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override {
        // Index -1 stands for the library itself, hence the lower bound. With three types, -1 to 2
        // are accepted; outputs stay untouched otherwise.
        if (index < -1 || index >= static_cast<int32_t>(desc_->types.size()))
            return TYPE_E_ELEMENTNOTFOUND;
        const std::string& n = index < 0 ? desc_->name : desc_->types[index].name;
        const std::string& d = index < 0 ? desc_->helpString : desc_->types[index].helpString;
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        HRESULT hr = answerString(n, name);
        if (SUCCEEDED(hr)) hr = answerString(d, doc);
        return hr;
    }

  private:
    std::shared_ptr<const TypeLibDesc> desc_;
    void* modulePin_;
};

TypeInfo::TypeInfo(TypeLib* lib, UINT index)
    : Counted(IID_ITypeInfo),
      lib_(lib),
      libDesc_(lib->desc()),
      desc_(lib->desc().types[index]),
      index_(index) {}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
    if (!ppTLib) return E_POINTER;
    if (pIndex) *pIndex = index_;
    return GetInterface(lib_.get(), reinterpret_cast<void**>(ppTLib));
}

// Because own members precede those of the bases, a search that stops at the first hit lets a
// derived member hide an inherited one. The walk covers the type and at most 15 bases. The
// pointers lead into the description, so they outlive the returned vector.
std::vector<const FuncDesc*> TypeInfo::members() const {
    std::vector<const FuncDesc*> out;
    const TypeDesc* type = &desc_;
    // The depth limit guards against a description whose bases form a loop.
    for (int depth = 0; type && depth < 16; ++depth) {
        for (const FuncDesc& f : type->funcs) out.push_back(&f);
        type = type->baseName.empty() ? nullptr : libDesc_.find(type->baseName);
    }
    return out;
}

// The accessors of a property may share one identifier; the first in the list then answers for
// names and help text. Invoke uses select() instead, which also looks at the kind.
const FuncDesc* TypeInfo::findByMemid(MEMBERID memid) const {
    for (const FuncDesc* f : members())
        if (f->memid == memid) return f;
    return nullptr;
}

HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) {
    if (!names || !count) return E_POINTER;
    *count = 0;
    const FuncDesc* f = findByMemid(memid);
    if (!f) return TYPE_E_ELEMENTNOTFOUND;
    std::vector<std::string_view> all{f->name};
    for (const ParamDesc& p : f->params)
        if (!(p.flags & PARAMFLAG_FRETVAL)) all.push_back(p.name);
    // The count tells how many names were stored, not how many exist: a member with two inputs and
    // a retval has three names, and maxNames of 2 stores two, sets the count to 2 and still
    // answers S_OK.
    for (UINT i = 0; i < all.size() && i < maxNames; ++i) {
        if (HRESULT hr = answerString(all[i], &names[i]); FAILED(hr)) {
            for (UINT k = 0; k < i; ++k) SysFreeString(names[k]);
            return hr;
        }
        *count = i + 1;
    }
    return S_OK;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext,
                                   BSTR* helpFile) {
    // These views point into the description, so they stay valid until the strings are copied out
    // below.
    std::string_view n, d;
    if (memid == MEMBERID_NIL) {
        n = desc_.name, d = desc_.helpString;
    } else {
        const FuncDesc* f = findByMemid(memid);
        if (!f) return TYPE_E_ELEMENTNOTFOUND;
        n = f->name, d = f->helpString;
    }
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    HRESULT hr = answerString(n, name);
    if (SUCCEEDED(hr)) hr = answerString(d, doc);
    return hr;
}

HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
    if (!names || !ids) return E_INVALIDARG;
    if (count == 0) return E_INVALIDARG;
    // DISPID_UNKNOWN is both the answer for a name that is not found and the mark of a slot still
    // open in the parameter search below.
    std::fill(ids, ids + count, DISPID_UNKNOWN);
    const std::vector<const FuncDesc*> all = members();
    const std::u16string_view wanted = wideView(names[0]);
    const FuncDesc* found = nullptr;
    for (const FuncDesc* f : all)
        if (sameNameIgnoringCase(wanted, f->name)) {
            found = f;
            break;
        }
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->memid;
    HRESULT hr = S_OK;
    // Parameter names: their positions, looked up among the accessors sharing the id.
    for (UINT n = 1; n < count; ++n) {
        const std::u16string_view param = wideView(names[n]);
        for (const FuncDesc* f : all) {
            if (f->memid != found->memid) continue;
            // The position counts all parameters, whereas Invoke counts only inputs; the two
            // numberings agree when the retval comes last. The first accessor that knows the name
            // settles it.
            for (size_t i = 0; i < f->params.size() && ids[n] == DISPID_UNKNOWN; ++i)
                if (sameNameIgnoringCase(param, f->params[i].name)) ids[n] = static_cast<DISPID>(i);
        }
        // The loop goes on after an unknown name, so the caller still gets the identifiers of the
        // others along with the error.
        if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Tells apart accessors that share an identifier by matching their kind with the call flags. A
// property get also answers to DISPATCH_METHOD, for callers that cannot tell a read from a call; a
// plain put does not match a put by reference. If an own member has the wrong kind, the search
// goes on into the bases.
const FuncDesc* TypeInfo::select(MEMBERID memid, WORD flags) const {
    for (const FuncDesc* f : members()) {
        if (f->memid != memid) continue;
        const bool wanted =
            (f->kind == INVOKE_FUNC && (flags & DISPATCH_METHOD)) ||
            (f->kind == INVOKE_PROPERTYGET && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) ||
            (f->kind == INVOKE_PROPERTYPUT && (flags & DISPATCH_PROPERTYPUT)) ||
            (f->kind == INVOKE_PROPERTYPUTREF && (flags & DISPATCH_PROPERTYPUTREF));
        if (wanted) return f;
    }
    return nullptr;
}

HRESULT TypeInfo::Invoke(IInvokeTarget* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (!instance || !params) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
    if ((params->cArgs && !params->rgvarg) || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const FuncDesc* f = select(memid, flags);
    if (!f) return DISP_E_MEMBERNOTFOUND;

    const size_t n = f->inputCount();
    const bool isPut = f->kind == INVOKE_PROPERTYPUT || f->kind == INVOKE_PROPERTYPUTREF;
    // The new value of a property must arrive as the single named argument DISPID_PROPERTYPUT; any
    // index arguments are positional.
    if (isPut && (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
        return DISP_E_PARAMNOTFOUND;
    // The count must match exactly, as no default is filled in for an omitted argument. For a put
    // it also ensures that n is at least 1, so n - 1 below cannot wrap.
    if (params->cArgs != n) return DISP_E_BADPARAMCOUNT;

    // Which entry of rgvarg feeds each declared parameter.
    std::vector<int> source(n, -1);
    const UINT named = params->cNamedArgs;
    for (UINT i = 0; i < named; ++i) {
        const DISPID id = params->rgdispidNamedArgs[i];
        // The new value of a put goes to the last input. Any other negative identifier wraps to a
        // huge slot here, but the next test rejects it before the slot is used.
        const size_t slot = id == DISPID_PROPERTYPUT && isPut ? n - 1 : static_cast<size_t>(id);
        if (id < 0 && !(id == DISPID_PROPERTYPUT && isPut)) {
            if (argErr) *argErr = i;
            return DISP_E_PARAMNOTFOUND;
        }
        // Refuses a position past the inputs and a parameter named twice.
        if (slot >= n || source[slot] >= 0) {
            if (argErr) *argErr = i;
            return DISP_E_PARAMNOTFOUND;
        }
        source[slot] = static_cast<int>(i);
    }
    // Named arguments lead rgvarg and positional ones follow in reverse order. With three
    // arguments, one named 2, source[2] is 0, source[0] is 2 and source[1] is 1. As cArgs equals n
    // and collisions are refused, every slot is filled once this loop ends, so no -1 is left to
    // index rgvarg.
    const UINT positional = params->cArgs - named;
    for (UINT j = 0; j < positional; ++j) {
        if (source[j] >= 0) {
            if (argErr) *argErr = params->cArgs - 1 - j;
            return DISP_E_PARAMNOTFOUND;
        }
        source[j] = static_cast<int>(params->cArgs - 1 - j);
    }

    // Converted arguments; cleared on every way out (borrowed references excepted).
    struct Arguments {
        std::vector<VARIANT> v;
        explicit Arguments(size_t count) : v(count) {
            // All entries start empty, so the destructor can clear them even when a conversion
            // fails halfway.
            for (VARIANT& a : v) VariantInit(&a);
        }
        ~Arguments() {
            for (VARIANT& a : v)
                if (!(a.vt & VT_BYREF)) VariantClear(&a);
        }
    } args(n);
    size_t declared = 0;
    for (const ParamDesc& p : f->params) {
        if (p.flags & PARAMFLAG_FRETVAL) continue;
        const VARIANT& src = params->rgvarg[source[declared]];
        VARIANT& arg = args.v[declared];
        HRESULT hr = S_OK;
        if (p.vt & VT_BYREF) {
            // A reference crosses unchanged; it must be of the declared kind. A null
            // reference is the member's to judge (a size query, or E_POINTER).
            if (src.vt != p.vt)
                hr = DISP_E_TYPEMISMATCH;
            else
                arg = src;
        } else {
            // An enumeration value travels as a 32-bit integer, since VT_USERDEFINED is a type for
            // descriptions and not one a VARIANT can be converted to.
            const VARTYPE want = p.vt == VT_USERDEFINED ? VARTYPE{VT_I4} : p.vt;
            hr = VariantChangeType(&arg, &src, 0, want);
        }
        if (FAILED(hr)) {
            // Reports the index in rgvarg, not the parameter's position: with two positional
            // arguments, a bad first parameter gives 1.
            if (argErr) *argErr = static_cast<UINT>(source[declared]);
            return hr;
        }
        ++declared;
    }

    Variant retval;
    HRESULT hr = instance->InvokeMember(*f, args.v, &retval);
    // The member's own failure code goes into scode, and the caller sees DISP_E_EXCEPTION, which
    // sets it apart from the argument errors above.
    if (FAILED(hr)) {
        if (excep) {
            *excep = EXCEPINFO{};
            excep->scode = hr;
        }
        return DISP_E_EXCEPTION;
    }
    if (result) {
        *result = retval;
        // Ownership has passed to the caller's result. VariantInit empties the local without
        // freeing, so the value is not released twice.
        VariantInit(&retval);
    }
    return hr;
}

// Never destroyed: modules withdraw their libraries when they are unloaded,
// which at exit comes after the static objects of this library are gone.
std::mutex& resourcesMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Callers hold resourcesMutex() for as long as they use the map or an iterator into it. Creation
// at first use lets a module register from its static initialisers.
std::map<std::string, TypeLibResource>& resources() {
    static auto* r = new std::map<std::string, TypeLibResource>;
    return *r;
}

}  // namespace

// No module is pinned here, so code the description depends on must be kept loaded by the caller.
HRESULT CreateTypeLib(std::shared_ptr<const TypeLibDesc> desc, ITypeLib** ppTLib) {
    if (!ppTLib) return E_POINTER;
    *ppTLib = nullptr;
    if (!desc) return E_INVALIDARG;
    return GetInterface(static_cast<ITypeLib*>(new TypeLib(std::move(desc))),
                        reinterpret_cast<void**>(ppTLib));
}

// Only the function pointer is stored; the description is made when the library is loaded. The
// path must be spelled as LoadTypeLib resolves it, which moduleFileName provides, and a second
// registration replaces the first.
void registerTypeLibResource(const std::string& modulePath, TypeLibResource resource) {
    std::lock_guard lock(resourcesMutex());
    resources()[modulePath] = resource;
}

void unregisterTypeLibResource(const std::string& modulePath) {
    std::lock_guard lock(resourcesMutex());
    resources().erase(modulePath);
}

std::string moduleFileName(const void* address) {
    Dl_info info{};
    std::string path;
    if (dladdr(address, &info) && info.dli_fname && *info.dli_fname) path = info.dli_fname;
    // The main program may be named as it was started; its full path is in /proc.
    char buffer[PATH_MAX];
    if (path.empty() || path.find('/') == std::string::npos) {
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return {};
        // readlink adds no terminating zero, so the length has to come from its result.
        path.assign(buffer, static_cast<size_t>(n));
    }
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return path;
}

}  // namespace zk::com

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** ppTLib) {
    if (!ppTLib) return E_POINTER;
    *ppTLib = nullptr;
    if (!file) return E_INVALIDARG;
    size_t n = 0;
    while (file[n]) ++n;
    std::string path = zk::com::utf8FromUtf16({file, n});
    // Resolving links and relative parts gives the same spelling as moduleFileName, so a link to a
    // module finds its entry. A path that cannot be resolved is looked up as given.
    if (char* real = realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    // The lock lasts for one lookup only. It must not be held while a module loads, because the
    // module registers itself then and takes the same mutex, which is not recursive.
    auto find = [&] {
        std::lock_guard lock(zk::com::resourcesMutex());
        auto it = zk::com::resources().find(path);
        return it == zk::com::resources().end() ? nullptr : it->second;
    };
    zk::com::TypeLibResource resource = find();
    // A module not loaded yet registers its library when it is loaded.
    if (!resource && SUCCEEDED(zk::com::ensureModuleLoaded(path))) resource = find();
    if (!resource) return TYPE_E_CANTLOADLIBRARY;
    // Pin the module before its description is made, and for as long as it lives.
    void* pin = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // RTLD_NOLOAD above only adds a reference to a module already in memory. A null pin is
    // accepted, and the library then works without one.
    std::shared_ptr<const zk::com::TypeLibDesc> desc = resource();
    if (!desc) {
        if (pin) ::dlclose(pin);
        return TYPE_E_CANTLOADLIBRARY;
    }
    // The pin now belongs to the library object, whose destructor closes it.
    return GetInterface(static_cast<ITypeLib*>(new zk::com::TypeLib(std::move(desc), pin)),
                        reinterpret_cast<void**>(ppTLib));
}
