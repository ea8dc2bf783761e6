/*
 * Board-level helpers. GetMAC and GetLocalIP read the MAC and IPv4 address of the interface named
 * by IfaceName(), using ioctl on a socket opened only for that. Fix_Userinfo_IP writes a new
 * address into userinfo.txt. ChangFileMod prepares the start files: it converts their line ends,
 * makes them executable and copies run.sh to the home directory. File rewrites go through
 * ReplaceFile, which takes a writer callback.
 */
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "drvlib.h"
#include "filerewrite.h"
#include "readini.h"
#include "runenv.h"

static void IfRequest(ifreq& ifr) {
    memset(&ifr, 0, sizeof ifr);
    // snprintf cuts the name to fit ifr_name and always terminates it.
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", IfaceName());
}

int GetMAC(unsigned char* MacAddr, char* MacStr) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) {
        perror("socket");
        return 0;
    }
    ifreq ifr;
    IfRequest(ifr);
    if (ioctl(sock, SIOCGIFHWADDR, &ifr) < 0) {
        perror("ioctl");
        close(sock);
        // Result codes: 0 when the socket fails, -1 when ioctl fails, 1 on success.
        return -1;
    }
    close(sock);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
    if (MacAddr) memcpy(MacAddr, a, 6);
    // MacStr needs 18 bytes: six pairs, five colons and the terminator.
    if (MacStr) sprintf(MacStr, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return 1;
}

int GetLocalIP(unsigned char* nIP4, char* IPName) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) {
        printf("socket create failse...GetLocalIp!/n");
        return 0;
    }
    ifreq ifr;
    IfRequest(ifr);
    if (ioctl(sock, SIOCGIFADDR, &ifr) < 0) {
        close(sock);
        return -1;
    }
    in_addr addr = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr;
    const unsigned char* o = reinterpret_cast<const unsigned char*>(&addr.s_addr); // network order
    if (nIP4)
        for (int i = 0; i < 4; ++i)
            nIP4[i] = o[3 - i];
    // IPName needs INET_ADDRSTRLEN (16) bytes.
    if (IPName) inet_ntop(AF_INET, &addr, IPName, INET_ADDRSTRLEN);
    close(sock);
    return 1;
}

int Fix_Userinfo_IP(const char* NewIP) {
    // The address is stored in quotes; a null becomes an empty quoted string.
    std::string value = std::string("\"") + (NewIP ? NewIP : "") + "\"";
    ReadIni.WriteField("userinfo.txt", "LOCAL_MACHINE", "IPAddress", value.c_str());
    return 1;
}

int ChangFileMod() {
    CnvDos2UnixFile("run.sh");
    CnvDos2UnixFile("user.sh");
    CnvDos2UnixFile("userinfo.txt");
    for (const char* f : {"run.sh", "user.sh", "scan", "test_isa", "Corlan"})
        chmod(f, 0777);
    std::string home = std::string(HomeDir()) + "/run.sh";
    // The copy is made after the conversion, so the home copy gets the converted line ends.
    copyFile("run.sh", home.c_str());
    chmod(home.c_str(), 0777);
    return 1;
}

int CnvDos2UnixFile(const char* FileName) {
    FILE* in = fopen(FileName, "r");
    if (!in) return 0;
    printf("Prcessing System file %s....\n", FileName);
    std::string text;
    char block[1000];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    fclose(in);
    // The file is replaced whole (userinfo.txt holds the board's network
    // setting), and only when there is a line end to convert.
    if (text.find('\r') != std::string::npos) {
        for (char& c : text)
            if (c == '\r') c = '\n';
        ReplaceFile(FileName,
                    [&text](FILE* out) { return fwrite(text.data(), 1, text.size(), out) == text.size(); });
    }
    puts("Prcessing finished\n");
    return 1;
}

int copyFile(const char* SrcFile, const char* DstFile) {
    // The target is replaced only once the source is there and read: a missing
    // source must not empty an existing copy, nor a power cut leave half of one.
    FILE* src = fopen(SrcFile, "rb");
    if (!src) return -1;
    int done = ReplaceFile(DstFile, [src](FILE* dst) {
        char block[1024];
        size_t n;
        while ((n = fread(block, 1, sizeof block, src)) > 0)
            if (fwrite(block, 1, n, dst) != n) return false;
        // A short write or a read error makes the writer report failure to ReplaceFile.
        return !ferror(src);
    });
    fclose(src);
    // 0 means the copy was made. A missing source gives -1 before ReplaceFile runs, so the target
    // is left as it was.
    return done == 1 ? 0 : -1;
}
