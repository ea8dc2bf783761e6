// Dorlix.dll bound at the first call of each export, not when the program
// starts: the library repairs the environment files as it loads, and "env"
// reads them first (envstart.h). Every export the tool calls is listed once
// below; the compiler calls an imported function through its pointer
// __imp_<name>, which is defined here and first points at a stub that loads
// the library, takes the export's address, keeps it and calls it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "dorlix.h"

// clang-format off
#define DORLIX_TOOL_EXPORTS(X) \
    X(Base64DeCode) \
    X(Base64EnCode) \
    X(CnvHZ2PY) \
    X(CnvJpeg2BmpFile) \
    X(CompressFile) \
    X(CompressFileEx) \
    X(ExportLWPConfig) \
    X(GetCompressFileExCnt) \
    X(GetDefaultSysEnv) \
    X(GetFileCheck) \
    X(GetJudgeString) \
    X(GetMD5Code) \
    X(GetSysEnv) \
    X(GetSysEnvStrSize) \
    X(GetUnCompressFileExCnt) \
    X(GetVZ5IDInfo) \
    X(Getfilesize) \
    X(ImportLWPConfig) \
    X(IsSubID_intEx) \
    X(ParseStdHead_Info_Idx) \
    X(ParseStdHead_Item_Idx) \
    X(ParseStdHead_Item_New_Idx) \
    X(ParseStdHead_ProDat_Idx) \
    X(ParseStdHead_Result_Idx) \
    X(ParseStdHead_Result_Idx_Old) \
    X(ParseStdHead_Std_Idx) \
    X(RemoveStdHead_Item) \
    X(RemoveStdHead_Item_New) \
    X(RemoveStdHead_Result) \
    X(SaveSysEnv) \
    X(UnCompressFile) \
    X(WriteStdHead) \
    X(WriteStdHead_Info) \
    X(WriteStdHead_Item) \
    X(WriteStdHead_Item_New) \
    X(WriteStdHead_ProDat) \
    X(WriteStdHead_ProDatEx) \
    X(WriteStdHead_Result) \
    X(WriteStdHead_Std)
// clang-format on

// The symbol of the pointer through which the compiler calls an imported function.
#if defined(__i386__)
#define DORLIX_IMP_SYMBOL(name) "__imp__" #name
#else
#define DORLIX_IMP_SYMBOL(name) "__imp_" #name
#endif

namespace {

// The address of an export; the program ends with a message when the library
// or the export cannot be had, as it would at start with a plain import.
FARPROC Resolve(const char* name) {
    static const HMODULE library = LoadLibraryW(L"Dorlix.dll");
    FARPROC address = library ? GetProcAddress(library, name) : nullptr;
    if (!address) {
        std::fprintf(stderr,
                     library ? "dorlix: Dorlix.dll has no export %s\n"
                             : "dorlix: Dorlix.dll cannot be loaded\n",
                     name);
        std::exit(1);
    }
    return address;
}

template <class F> struct Binding;
template <class R, class... A> struct Binding<R(__cdecl*)(A...)> {
    using Pointer = R(__cdecl*)(A...);
    template <const char* Name, Pointer* Slot> static R __cdecl Stub(A... args) {
        *Slot = reinterpret_cast<Pointer>(reinterpret_cast<void*>(Resolve(Name)));
        return (*Slot)(args...);
    }
};

} // namespace

#define DORLIX_BIND(name)                                                                                    \
    namespace {                                                                                              \
    constexpr char name##_name[] = #name;                                                                    \
    }                                                                                                        \
    extern "C" decltype(&::name) name##_slot __asm__(DORLIX_IMP_SYMBOL(name));                               \
    decltype(&::name) name##_slot = &Binding<decltype(&::name)>::Stub<name##_name, &name##_slot>;

DORLIX_TOOL_EXPORTS(DORLIX_BIND)
