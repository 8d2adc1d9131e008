#pragma once
// Type libraries: the description of interfaces, enumerations and classes
// (TypeLibDesc), the ITypeLib and ITypeInfo objects over it, and Invoke by
// DISPID, which checks and converts the arguments against the member's
// description and hands the call to the object through IInvokeTarget.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

enum TYPEKIND : int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
};

enum INVOKEKIND : int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

// Type flags.
inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

// Parameter flags.
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;

inline constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;

namespace zk::com {

// A parameter: its automation type (VT_I4, VT_BOOL, VT_BSTR, VT_USERDEFINED for
// an enumeration named `userType`, or VT_BYREF | VT_UI1 / VT_I4 for a pointer).
struct ParamDesc {
    std::string name;
    VARTYPE vt = VT_I4;
    USHORT flags = PARAMFLAG_FIN;
    std::string userType;
};

// One member function; every member answers an HRESULT.
struct FuncDesc {
    MEMBERID memid = 0;
    std::string name;
    INVOKEKIND kind = INVOKE_FUNC;
    std::string helpString;
    std::vector<ParamDesc> params;

    // The [out, retval] parameter, or null.
    const ParamDesc* retval() const;
    // Parameters a caller passes (all but the retval).
    size_t inputCount() const;
};

struct EnumValue {
    std::string name;
    LONG value = 0;
};

struct ImplType {
    std::string interfaceName;
    int32_t flags = 0;
};

struct TypeDesc {
    TYPEKIND kind = TKIND_INTERFACE;
    std::string name;
    GUID guid{};
    std::string helpString;
    WORD flags = 0;
    // Interfaces: the base interface, "IDispatch" / "IUnknown" or one of the library.
    std::string baseName;
    std::vector<FuncDesc> funcs;      // interfaces
    std::vector<EnumValue> values;    // enumerations
    std::vector<ImplType> implTypes;  // classes
};

struct TypeLibDesc {
    std::string name;
    GUID guid{};
    std::string helpString;
    WORD majorVersion = 1;
    WORD minorVersion = 0;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN32;
    std::vector<TypeDesc> types;

    const TypeDesc* find(std::string_view typeName) const;
};

// The object side of ITypeInfo::Invoke: the member with its description and the
// arguments a caller passed, in declaration order, already converted to the
// declared types (references stay references). The member writes its [out,
// retval] value, if it has one, into `retval` (initialised empty).
struct IInvokeTarget {
    virtual HRESULT InvokeMember(const FuncDesc& member, std::span<VARIANT> args,
                                 VARIANT* retval) = 0;

  protected:
    ~IInvokeTarget() = default;
};

}  // namespace zk::com

struct ITypeLib;

struct ITypeInfo : IUnknown {
    // The description this type information answers from; valid while it lives.
    virtual HRESULT GetTypeDesc(const zk::com::TypeDesc** ppDesc) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    // Names of the member (first) and its parameters.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    // Name and help string of the type (MEMBERID_NIL) or of one of its members.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    // Member and parameter names to identifiers (case-insensitive), base
    // interfaces included. Unknown names give DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(zk::com::IInvokeTarget* pvInstance, MEMBERID memid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;

  protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetLibDesc(const zk::com::TypeLibDesc** ppDesc) = 0;
    // Name and help string of the library (index -1) or of one of its types.
    virtual HRESULT GetDocumentation(int32_t index, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;

  protected:
    ~ITypeLib() = default;
};

namespace zk::com {

// A type library over a description.
HRESULT CreateTypeLib(std::shared_ptr<const TypeLibDesc> desc, ITypeLib** ppTLib);

// Type libraries stored in modules: a module registers the description it
// carries under its file path, and LoadTypeLib of that path finds it.
using TypeLibResource = std::shared_ptr<const TypeLibDesc> (*)();
void registerTypeLibResource(const std::string& modulePath, TypeLibResource resource);
// Withdraws it (a module being unloaded).
void unregisterTypeLibResource(const std::string& modulePath);
// The file path of the module (executable or shared object) holding `address`,
// or empty when the system cannot tell.
std::string moduleFileName(const void* address);

}  // namespace zk::com

// Loads the type library stored in the module file `file`, loading the module
// when it is not loaded yet; the module stays loaded while the library lives. A
// file without one gives TYPE_E_CANTLOADLIBRARY.
HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** ppTLib);

// Registers the library as stored in the module `fullPath`, in the classes key
// where registrations go (see class_registry.h), in the platform's layout:
//   TypeLib\{library id}\<major>.<minor>   (default) = the library's help string
//       ...\<locale, hex>\win32           (default) = fullPath
//       ...\FLAGS = "0", ...\HELPDIR = helpDir, else the module's directory
//   Interface\{interface id}               (default) = the interface's name,
//       ProxyStubClsid32, TypeLib (the library id, "Version")
// A registry failure gives TYPE_E_REGISTRYACCESS.
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir);
// Removes the registration of that version of the library (with every locale
// registered for it; `lcid` and `syskind` are not told apart) and of the
// interfaces that name the library. TYPE_E_REGISTRYACCESS when nothing of the
// library is registered where registrations go.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
