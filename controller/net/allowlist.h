// The optional list of hosts and networks whose datagrams the controller takes
// (CORLAN_ALLOW, or the key Allow of userinfo.txt). The field protocol has no
// authentication: without a list every sender is heard, as it always was.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// One entry: an IPv4 network (a host is a /32), host byte order.
struct ALLOWNET {
    uint32_t Net;
    uint32_t Mask;
};

// "a.b.c.d" or "a.b.c.d/bits" entries separated by commas, blanks around an
// entry allowed. False on the first bad entry, with why naming it; an empty
// text is bad too: it admits nobody by mistake or everybody by mistake.
bool ParseAllowList(const std::string& Text, std::vector<ALLOWNET>& Out, std::string& Why);

class ALLOWLIST {
  public:
    void Set(const std::vector<ALLOWNET>& Nets); // the list is in force from now
    void Clear();                                // every sender again
    bool Active() const { return On; }
    // true when the sender may be heard; otherwise the datagram is counted and
    // the sender may be named on the console. Called by the receive task only.
    bool Admit(const sockaddr_in& From);
    unsigned long Refused() const { return RefusedNum.load(); }
    std::string Text() const; // the entries as the console shows them

  private:
    bool Contains(uint32_t Addr) const;
    bool TakeLine(std::chrono::steady_clock::time_point Now);
    void Report(uint32_t Addr, int Port);

    std::vector<ALLOWNET> List;
    bool On = false;
    std::atomic<unsigned long> RefusedNum{0};
    // Console lines: each refused address once, at most a few at a time and
    // one a second after that, so that a flood of forged senders cannot fill
    // the console; a summary line now and then for those already named.
    std::vector<uint32_t> Told;
    double Lines = 0;
    std::chrono::steady_clock::time_point LineTime{};
    std::chrono::steady_clock::time_point SummaryTime{};
    unsigned long RefusedAtSummary = 0;
};

extern ALLOWLIST GlobeAllowList;

// At start: the list of CORLAN_ALLOW, else that of key Allow in section
// LOCAL_MACHINE of RunDir/userinfo.txt. 1 with a list (printed), 0 without
// one, -1 for a malformed list (said on standard error): the controller must
// then not start, rather than start open.
int LoadAllowList(const char* RunDir);
