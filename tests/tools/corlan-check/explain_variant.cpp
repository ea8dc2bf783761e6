// A corlan-check whose parser differs from the controller's in one behaviour:
// linked with --wrap around SYNX::Explain, it reads the keyword "OTU" as "OUT".
// The tests run it beside the real checker: a verdict that changes with the
// parser shows that the checker's parser is the one it links.
#include <cstring>
#include <string>

#include "synx.h"

extern "C" {
// The controller's SYNX::Explain, and the wrapper the linker puts in its place
// (the member function's object comes first, as the Itanium ABI passes it).
SYNXIDX __real__ZN4SYNX7ExplainEPKcPiS2_PcS3_(SYNX* Self, const char* CmdName, int* SlotIdx, int* ChIdx,
                                              char* Param, char* CommentStr);

SYNXIDX __wrap__ZN4SYNX7ExplainEPKcPiS2_PcS3_(SYNX* Self, const char* CmdName, int* SlotIdx, int* ChIdx,
                                              char* Param, char* CommentStr) {
    if (CmdName && strncmp(CmdName, "OTU", 3) == 0) {
        std::string fixed = std::string("OUT") + (CmdName + 3);
        return __real__ZN4SYNX7ExplainEPKcPiS2_PcS3_(Self, fixed.c_str(), SlotIdx, ChIdx, Param, CommentStr);
    }
    return __real__ZN4SYNX7ExplainEPKcPiS2_PcS3_(Self, CmdName, SlotIdx, ChIdx, Param, CommentStr);
}
}
