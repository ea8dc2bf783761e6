#include "udpserver.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "allowlist.h"
#include "console.h"
#include "runenv.h"

UDP UDPServer;
pthread_mutex_t UdpLock = PTHREAD_MUTEX_INITIALIZER;

void SENDIPADDR::Add(const char* IP, int Port) {
    if (!IP) return;
    for (int i = 0; i < RemoteNum && i < MAXSNDIPNUM; ++i)
        if (strcmp(RemoteIPAddr[i], IP) == 0 && RemotePort[i] == Port) return;
    if (RemoteNum >= MAXSNDIPNUM) {
        // Said once: a host that never gets reports otherwise has no way to learn why.
        if (!FullTold)
            Cprintf("Peer table full (%d): [%s %d] and later new senders get no reports until restart !\n",
                    MAXSNDIPNUM, IP, Port);
        FullTold = 1;
        return;
    }
    Cprintf("Add [%s %d] to System ! Total=%d !\n", IP, Port, RemoteNum);
    snprintf(RemoteIPAddr[RemoteNum], sizeof RemoteIPAddr[RemoteNum], "%s", IP);
    RemotePort[RemoteNum] = Port;
    ++RemoteNum;
}

UDP::UDP() : UDP_Sockfd(-1), client_len(sizeof(sockaddr_in)), nTaskNo(9), RemotePort(0), LocalPort(0) {
    RemoteIPAddr[0] = '\0';
    memset(&SndIPAddr, 0, sizeof SndIPAddr);
    memset(&server, 0, sizeof server);
    memset(&client, 0, sizeof client);
}

int UDP::Init(int TaskNo) {
    // PLC tasks may send already (a network card's OUT): they see the
    // socket either before or after, never half made.
    pthread_mutex_lock(&UdpLock);
    LocalPort = ::LocalPort();
    Network_Init(LocalPort);
    Cprintf("UDP Port=%d\n", LocalPort);
    nTaskNo = TaskNo;
    pthread_mutex_unlock(&UdpLock);
    return 1;
}

int UDP::Network_Init(int Local_Port) {
    UDP_Sockfd = socket(AF_INET, SOCK_DGRAM, 0);
    if (UDP_Sockfd < 0) {
        perror("create socket failed");
        return -1;
    }
    // Room for a burst: a datagram of the largest size takes more than half
    // of the kernel's default buffer. Not much more: under a flood the buffer
    // stays full, and a command waits behind all of it. (The kernel doubles
    // the figure for its bookkeeping.)
    int room = 256 * 1024;
    setsockopt(UDP_Sockfd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_ANY);
    server.sin_port = htons(static_cast<unsigned short>(Local_Port));
    if (bind(UDP_Sockfd, reinterpret_cast<sockaddr*>(&server), sizeof server) < 0) {
        perror("bind error");
        // An unbound socket would be bound to a random port by the first send
        // and then hear whoever answers there: without its port the
        // controller stays off the network.
        close(UDP_Sockfd);
        UDP_Sockfd = -1;
        return -2;
    }
    return 1;
}

int UDP::Recv(char* Data) {
    if (!Data) return 0;
    sockaddr_in from{};
    socklen_t len = 0;
    ssize_t n = 0;
    // Datagrams of senders outside the allow list end here, before the stream
    // and the peer list. The next one is read at once, so that a stranger's
    // flood does not hold up the allowed hosts behind it (for a while).
    for (int refused = 0;; ++refused) {
        len = sizeof from;
        n = recvfrom(UDP_Sockfd, Data, MAX_MSG_SIZE, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0 && GlobeAllowList.Admit(from)) break;
        Data[0] = '\0';
        if (n <= 0 || refused == 63) return 0;
    }
    client = from;
    Data[n] = '\0';
    client_len = static_cast<int>(len);
    int length = static_cast<int>(n);
    Wprintf(nTaskNo, "Recvfrom %s %d\n", Data, length);
    // The sender record is read by the error message of a failed send on
    // another thread: it changes under the same lock.
    pthread_mutex_lock(&UdpLock);
    inet_ntop(AF_INET, &client.sin_addr, RemoteIPAddr, sizeof RemoteIPAddr);
    RemotePort = ntohs(client.sin_port);
    SndIPAddr.Add(RemoteIPAddr, RemotePort);
    pthread_mutex_unlock(&UdpLock);
    Wprintf(nTaskNo, "Client IP is %s, Port is %d Rcv=%d %d\n", RemoteIPAddr, RemotePort, length, client_len);
    return length;
}

static bool ToAddr(const char* IP, int Port, sockaddr_in& to) {
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(Port));
    return IP && inet_pton(AF_INET, IP, &to.sin_addr) == 1;
}

int UDP::Send(const char* IP, int Port, const char* Data) {
    if (!Data) return -1;
    sockaddr_in to;
    ssize_t n = -1;
    pthread_mutex_lock(&UdpLock);
    // A text that is no IPv4 address is a failed send, never a broadcast.
    if (ToAddr(IP, Port, to))
        n = sendto(UDP_Sockfd, Data, strlen(Data), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int task = nTaskNo;
    pthread_mutex_unlock(&UdpLock);
    if (n >= 0) return static_cast<int>(n);
    Wprintf(task, "Sendto error %s Port %d\n", IP ? IP : "", Port);
    usleep(100);
    return 0;
}

int UDP::Send(const char* Data) {
    if (!Data) return -1;
    return Send(static_cast<const void*>(Data), static_cast<int>(strlen(Data)));
}

int UDP::Send(const void* Data, int Datasize) {
    if (!Data) return -1;
    if (Datasize < 0) Datasize = 0;
    pthread_mutex_lock(&UdpLock);
    if (SndIPAddr.RemoteNum == 0) {
        pthread_mutex_unlock(&UdpLock);
        return -2;
    }
    ssize_t n = -1;
    for (int i = 0; i < SndIPAddr.RemoteNum; ++i) {
        sockaddr_in to;
        n = -1;
        if (ToAddr(SndIPAddr.RemoteIPAddr[i], SndIPAddr.RemotePort[i], to))
            n = sendto(UDP_Sockfd, Data, static_cast<size_t>(Datasize), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
    }
    char lastIP[sizeof RemoteIPAddr];
    memcpy(lastIP, RemoteIPAddr, sizeof lastIP);
    int lastPort = RemotePort;
    int task = nTaskNo;
    pthread_mutex_unlock(&UdpLock);
    if (n >= 0) return static_cast<int>(n);
    Wprintf(task, "Sendto error %s Port %d\n", lastIP, lastPort);
    usleep(100);
    return 0;
}

int UDP::AddServiceIP(const char* IP, int Port) {
    pthread_mutex_lock(&UdpLock);
    SndIPAddr.Add(IP, Port);
    pthread_mutex_unlock(&UdpLock);
    return 1;
}
