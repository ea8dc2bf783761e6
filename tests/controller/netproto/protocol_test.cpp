/*
 * Exercises the controller's network protocol in the order that received data meets it. ByteBuffer
 * gathers datagram bytes and yields each frame that runs from '{' to '#', waiting on unfinished
 * frames and discarding broken or overlong ones. FindKey reads key=value items out of a frame
 * body. NetFeed and NetCmdStep queue the bodies in NetTask and dispatch them to fake cards, whose
 * recorded calls are compared. The tests also cover the checksum for outgoing text, the stream
 * size cap and the queue that keeps its newest MAXNETTASK tasks.
 */
#include "bytebuffer.h"
#include "nettask.h"
#include "protocol.h"
#include "public.h"

#include "../plc/fakecard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NetChecksum, NegatedByteSum) {
    // The result is the byte sum negated modulo 65536. For "abc", 97 + 98 + 99 = 294, and 65536 -
    // 294 = 65242. A zero or negative length, or null data, gives 0.
    EXPECT_EQ(SndCheckSum("abc", 3), 65242);
    EXPECT_EQ(SndCheckSum("abc", 0), 0);
    EXPECT_EQ(SndCheckSum("abc", -5), 0);
    EXPECT_EQ(SndCheckSum(nullptr, 3), 0);
    std::string body = "Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=255;\xff\xfe";
    std::string big(3000, '\xff');
    // Bytes count as unsigned, so each '\xff' adds 255. The 3000-byte text sums to 765000, which
    // wraps past 16 bits, yet sum plus checksum must still be 0 modulo 65536.
    for (const std::string& s : {body, big}) {
        unsigned int sum = 0;
        for (unsigned char c : s)
            sum += c;
        EXPECT_EQ((sum + SndCheckSum(s.c_str(), static_cast<short>(s.size()))) % 65536, 0u);
    }
}

TEST(NetFindKey, ItemsKeysAndValues) {
    struct Case {
        const char* src;
        const char* key;
        int pos;
        const char* value;
    };
    // FindKey splits the source at ';' and matches the text before '=' without regard to case or
    // surrounding spaces. It returns the 1-based item position and copies the value up to the next
    // '='. The first match wins. A missing key returns -1 and leaves the output as it was.
    const Case cases[] = {
        {"CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=1;", "ChIdx", 3, "5"},
        {"cmd=ctl_dg;slotid=4;", "CMD", 1, "ctl_dg"},
        {"CMD=CTL_OUT;SlotID=2;", "slotid", 2, "2"},
        {" SlotID = 7 ;", "SlotID", 1, "7"},
        {"A;B=1;", "A", 1, ""}, // an item without '=' has an empty value
        {"A=1;B=2", "B", 2, "2"},
        {"A=1;A=2;", "A", 1, "1"},
        {"A=1=2;", "A", 1, "1"},
        {"A=1;", "B", -1, "<keep>"},
        {"", "A", -1, "<keep>"},
        {"A=1;", "", 2, ""}, // the empty item after the last ';'
        {";;=5;", "", 1, ""},
    };
    for (const auto& c : cases) {
        char out[64] = "<keep>";
        EXPECT_EQ(FindKey(c.src, c.key, out), c.pos) << c.src << " / " << c.key;
        EXPECT_STREQ(out, c.value) << c.src << " / " << c.key;
    }
    char out[8] = "<keep>";
    EXPECT_EQ(FindKey(nullptr, "A", out), -1);
    EXPECT_EQ(FindKey("A=1;", nullptr, out), -1);
    EXPECT_EQ(FindKey("A=1;", "A", nullptr), -1);
    // With a size given, the value is cut to size - 1 characters, here 7 of the 9.
    EXPECT_EQ(FindKey("A=123456789;", "A", out, sizeof out), 1);
    EXPECT_STREQ(out, "1234567");
    std::string huge = "A=" + std::string(5000, 'x') + ";B=2;";
    char big[4096];
    EXPECT_EQ(FindKey(huge.c_str(), "A", big), 1);
    EXPECT_EQ(strlen(big), static_cast<size_t>(NETKEYMAX - 2)); // item cut to 2047
    // An item cut at the limit does not hide the items after it, so B is still found at position
    // 2.
    EXPECT_EQ(FindKey(huge.c_str(), "B", big), 2);
}

// Everything the stream yields, frame by frame.
std::vector<std::string> Drain(ByteBuffer& b) {
    std::vector<std::string> out;
    // The frame buffer is static because it is BUFFER_SIZE bytes. An empty result from >> means no
    // complete frame is left.
    static char frame[BUFFER_SIZE];
    for (;;) {
        b >> frame;
        if (frame[0] == '\0') return out;
        out.push_back(frame);
    }
}

using Frames = std::vector<std::string>;

TEST(NetStream, FramesAcrossAndWithinDatagrams) {
    struct Case {
        std::vector<std::string> datagrams;
        Frames frames;
    };
    const std::string f1 = "{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}";
    // Frames come out with their braces but without the '#', and bytes before '{' are skipped. An
    // unfinished frame waits for the next datagram, and a new '{' inside it restarts the frame.
    const Case cases[] = {
        {{f1 + "#"}, {f1}},
        {{"{X:CMD=CTL_", "OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}#"}, {f1}},
        {{"{A:1}#{B:2}#"}, {"{A:1}", "{B:2}"}},
        {{"junk{A:1}#xx"}, {"{A:1}"}},
        {{"xx#A:1#"}, {"A:1"}}, // a '#' starts a frame without entering it
        {{"{A", ":1}", "#{B:2", "}#"}, {"{A:1}", "{B:2}"}},
        {{"##{A:1}#"}, {"{A:1}"}}, // an empty frame carries nothing
        {{"no frame here"}, {}},
        {{"{unfinished"}, {}},
        // A frame cut short is given up at the next '{': the next frame survives.
        {{"{a:b;c", f1 + "#"}, {f1}},
        {{"{a:b;c" + f1 + "#"}, {f1}},
        {{"{a:b;c", "{X:CMD=CTL_", "OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}#"}, {f1}},
        {{"{a{b{A:1}#{B:2}#"}, {"{A:1}", "{B:2}"}},
        {{"#a:b;{A:1}#"}, {"{A:1}"}},
        {{"{A:1}#{cut", "{B:2}#"}, {"{A:1}", "{B:2}"}},
    };
    for (const auto& c : cases) {
        ByteBuffer b;
        Frames got;
        for (const auto& d : c.datagrams) {
            b.append(d.data(), d.size());
            for (auto& f : Drain(b))
                got.push_back(f);
        }
        EXPECT_EQ(got, c.frames) << c.datagrams[0];
    }
}

TEST(NetStream, NulByteDoesNotBlockLaterFrames) {
    struct Case {
        std::string data;
        Frames frames;
    };
    // A NUL cannot be copied into a C-string frame, so the frame holding it is dropped and the
    // scan continues.
    const Case cases[] = {
        {std::string("\0{A:1}#", 7), {"{A:1}"}},
        {std::string("{A:1}#\0\0{B:2}#", 14), {"{A:1}", "{B:2}"}},
        {std::string("{A:\0bad}#{B:2}#", 15), {"{B:2}"}}, // the broken frame is dropped
        {std::string("x\0y#{B:2}#", 10), {"{B:2}"}},
    };
    for (const auto& c : cases) {
        ByteBuffer b;
        b.append(c.data.data(), c.data.size());
        EXPECT_EQ(Drain(b), c.frames);
    }
    // A NUL at the end of one datagram; the next datagram still gets through.
    ByteBuffer b;
    b.append(std::string("{A:1", 4).data(), 4);
    b.append(std::string("\0", 1).data(), 1);
    EXPECT_EQ(Drain(b), Frames{});
    std::string next = "{B:2}#";
    b.append(next.data(), next.size());
    EXPECT_EQ(Drain(b), Frames{"{B:2}"});
}

TEST(NetStream, OverlongFrameIsDroppedWithoutOverflow) {
    ByteBuffer b;
    // This frame has 3 + BUFFER_SIZE + 10 bytes and no end, so it is dropped rather than copied.
    // Its continuation is skipped up to the '#', after which {B:2} is read.
    std::string big = "{X:" + std::string(BUFFER_SIZE + 10, 'a');
    b.append(big.data(), big.size());
    EXPECT_EQ(Drain(b), Frames{});
    std::string tail = std::string(100, 'a') + ":0}#{B:2}#";
    b.append(tail.data(), tail.size());
    EXPECT_EQ(Drain(b), Frames{"{B:2}"});
    // An overlong frame cut short: the next '{' ends the dropping.
    b.append(big.data(), big.size());
    EXPECT_EQ(Drain(b), Frames{});
    std::string next = "aaa{C:3}#";
    b.append(next.data(), next.size());
    EXPECT_EQ(Drain(b), Frames{"{C:3}"});

    char small[8];
    ByteBuffer c;
    std::string two = "{ABCDEFGHIJ}#{B:2}#";
    c.append(two.data(), two.size());
    // Take skips "{ABCDEFGHIJ}", whose 12 bytes do not fit 8, and returns the 5 bytes of "{B:2}".
    EXPECT_EQ(c.Take(small, sizeof small), 5u);
    EXPECT_STREQ(small, "{B:2}");
}

TEST(NetStream, PositionsAndClear) {
    ByteBuffer b;
    std::string d = "{A:1}#{B";
    b.append(d.data(), d.size());
    EXPECT_EQ(b.size(), d.size());
    char frame[64];
    b >> frame;
    EXPECT_STREQ(frame, "{A:1}");
    // rpos counts the 6 bytes of "{A:1}#" that were consumed.
    EXPECT_EQ(b.rpos(), 6u);
    b >> frame;
    EXPECT_STREQ(frame, "");
    EXPECT_EQ(b.rpos(), 6u); // waits at the unfinished frame
    // Moving back further than rpos stops at 0, which replays frames already taken.
    b.backpos(100);
    EXPECT_EQ(b.rpos(), 0u);
    b >> frame;
    EXPECT_STREQ(frame, "{A:1}"); // taken bytes stay until cleared
    b.clear();
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.rpos(), 0u);
    b.append(d.data(), 0);
    EXPECT_EQ(b.size(), 0u);
}

// An endless frame start keeps growing the stream. Once the size has passed MAXSTREAMBYTES, the
// next append clears the stream first, so only its own 6 bytes remain.
TEST(NetStream, StreamIsClearedAboveItsLimit) {
    ByteBuffer b;
    std::string chunk(1 << 20, 'z');
    chunk[0] = '{'; // one endless frame start
    b.append(chunk.data(), chunk.size());
    std::string rest(1 << 20, 'z');
    while (b.size() <= MAXSTREAMBYTES)
        b.append(rest.data(), rest.size());
    size_t before = b.size();
    b.append("{A:1}#", 6);
    EXPECT_LT(b.size(), before);
    EXPECT_EQ(b.size(), 6u);
    EXPECT_EQ(Drain(b), Frames{"{A:1}"});
}

// NetTask and m_RecvBuffer are globals, so SetUp drains any task left by an earlier test and
// empties the stream. Run feeds datagrams through NetFeed, executes queued tasks until none is
// left, and returns the calls recorded by the fake cards.
class NetQueueTest : public CardTableTest {
  protected:
    void SetUp() override {
        CardTableTest::SetUp();
        char buf[NETTASKSTR];
        while (NetTask.GetTask(buf) != 0 || NetTask.IsTaskValid()) {
        }
        m_RecvBuffer.clear();
    }
    // Feeds datagrams, then runs the command step until the queue is empty.
    std::vector<std::string> Run(const std::vector<std::string>& datagrams) {
        testing::internal::CaptureStdout();
        for (const auto& d : datagrams)
            NetFeed(d.data(), static_cast<int>(d.size()));
        char buf[NETTASKSTR];
        while (NetTask.IsTaskValid())
            NetCmdStep(buf);
        printed_ = testing::internal::GetCapturedStdout();
        return AllCalls();
    }
    std::string printed_;
};

using Calls = std::vector<std::string>;

TEST_F(NetQueueTest, CommandsReachHandlers) {
    struct Case {
        std::string datagram;
        Calls calls;
    };
    // CTL_OUT sends 1 for a positive value and 0 otherwise. CTL_STEP and CTL_DG send the
    // magnitude, and a negative step only sets the third field. SlotID 4294967298 must be refused
    // rather than wrapped to 2.
    const Case cases[] = {
        {"{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}#", {"2:OUT 5 1"}},
        {"{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=-3;:0}#", {"2:OUT 5 0"}},
        {"{X:CMD=CTL_STEP;SlotID=3;ChIdx=0;CTL_STEP=-500;:0}#", {"3:MOT 0 500&200&1&0&0&0&0&0&0&0&0"}},
        {"{X:CMD=CTL_STEP;SlotID=3;ChIdx=0;CTL_STEP=0;:0}#", {"3:MOT 0 0&200&1&0&0&0&0&0&0&0&0"}},
        {"{X:CMD=CTL_STEP;SlotID=3;ChIdx=1;CTL_STEP=250;:0}#", {"3:MOT 1 250&200&0&0&0&0&0&0&0&0&0"}},
        {"{X:cmd=ctl_dg;slotid=4;chidx=1;ctl_dg=-3;:0}#", {"4:DG 1 3"}},
        {"{X:CMD=CTL_CLRCNT;SlotID=6;ChIdx=2;:0}#", {"6:ROCLR 2 null"}},
        {"{X:CMD=CTL_LINK;CTL_OUT=1;ChIdx=3;:12345}#", {"13:Parse CMD=CTL_LINK;CTL_OUT=1;ChIdx=3;"}},
        // missing keys, bad card indexes and unknown words change nothing
        {"{X:CMD=CTL_OUT;SlotID=2;CTL_OUT=1;:0}#", {}},
        {"{X:CMD=CTL_STEP;SlotID=3;ChIdx=0;:0}#", {}},
        {"{X:CMD=CTL_OUT;SlotID=14;ChIdx=5;CTL_OUT=1;:0}#", {}},
        {"{X:CMD=CTL_OUT;SlotID=-1;ChIdx=5;CTL_OUT=1;:0}#", {}},
        {"{X:CMD=CTL_OUT;SlotID=4294967298;ChIdx=5;CTL_OUT=1;:0}#", {}},
        {"{X:CMD=CTL_JUMP;SlotID=2;:0}#", {}},
        {"{X:SlotID=2;ChIdx=5;CTL_OUT=1;:0}#", {}},
        {"{nofields}#", {}},
        {"{X:CMD=NUL;:0}#", {}},
    };
    for (const auto& c : cases) {
        for (auto& card : cards_)
            card.calls.clear();
        EXPECT_EQ(Run({c.datagram}), c.calls) << c.datagram;
    }
}

TEST_F(NetQueueTest, MessagesOfTheCommandStep) {
    Run({"{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}#"});
    // Checks the console trace of a single command: the AddTask line, then the command step's
    // header and its level line.
    EXPECT_NE(printed_.find("AddTask: CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;  [3] OK\n"), std::string::npos);
    EXPECT_NE(printed_.find(
                  "-=---------CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;-----\nNetCmdIdx=CTL_OUT, Level=1\n"),
              std::string::npos);
    Run({"{X:CMD=CTL_DG;SlotID=4;ChIdx=1;CTL_DG=-3;:0}#{X:CMD=CTL_STEP;SlotID=3;ChIdx=0;CTL_STEP=-500;:0}#"});
    // CTL_DG reports the magnitude 3 of its -3 value, and a negative CTL_STEP is reported as
    // Step=500 Dir=1.
    EXPECT_NE(printed_.find("NetCmdIdx=CTL_DG, lodIdx=4, ChIdx=1, POS=3\n"), std::string::npos);
    EXPECT_NE(printed_.find("NetCmdIdx=CTL_STEP, Step=500 Dir=1\n"), std::string::npos);
}

TEST_F(NetQueueTest, ArrivalOrderAndSplitFrames) {
    // Two frames in one datagram run in arrival order. A frame split across datagrams, and one
    // that follows an abandoned partial frame, each run once.
    EXPECT_EQ(
        Run({"{X:CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;:0}#{X:CMD=CTL_OUT;SlotID=5;ChIdx=2;CTL_OUT=0;:0}#"}),
        (Calls{"2:OUT 1 1", "5:OUT 2 0"}));
    for (auto& card : cards_)
        card.calls.clear();
    EXPECT_EQ(Run({"{X:CMD=CTL_", "OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}#"}), Calls{"2:OUT 5 1"});
    for (auto& card : cards_)
        card.calls.clear();
    EXPECT_EQ(Run({"{a:b;c", "{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;:0}#"}), Calls{"2:OUT 5 1"});
}

TEST_F(NetQueueTest, FullQueueKeepsNewest32) {
    testing::internal::CaptureStdout();
    // Thirty-three frames are accepted into a queue of MAXNETTASK. The oldest, ChIdx=0, is pushed
    // out, so tasks come out from ChIdx=1 to ChIdx=32.
    for (int i = 0; i < 33; ++i) {
        std::string f = "{X:CMD=CTL_OUT;SlotID=2;ChIdx=" + std::to_string(i) + ";CTL_OUT=1;:0}#";
        EXPECT_EQ(NetFeed(f.data(), static_cast<int>(f.size())), 1);
    }
    EXPECT_EQ(NetTask.TaskInIdx, MAXNETTASK);
    // An unknown command on a full queue must not push anything out.
    std::string bad = "{X:CMD=CTL_JUMP;:0}#";
    NetFeed(bad.data(), static_cast<int>(bad.size()));
    EXPECT_EQ(NetTask.TaskInIdx, MAXNETTASK);
    char buf[NETTASKSTR];
    EXPECT_EQ(NetTask.GetTask(buf), CTL_OUT);
    EXPECT_STREQ(buf, "CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;");
    for (int i = 2; i < 33; ++i)
        EXPECT_EQ(NetTask.GetTask(buf), CTL_OUT);
    EXPECT_STREQ(buf, "CMD=CTL_OUT;SlotID=2;ChIdx=32;CTL_OUT=1;");
    strcpy(buf, "untouched");
    // On an empty queue GetTask returns 0 and leaves the buffer as it was.
    EXPECT_EQ(NetTask.GetTask(buf), 0);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(NetTask.IsTaskValid(), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(NetQueueTest, LongBodyIsCutAndFloodStaysBounded) {
    testing::internal::CaptureStdout();
    std::string longBody = "{X:CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;" + std::string(3000, 'p') + ";:0}#";
    NetFeed(longBody.data(), static_cast<int>(longBody.size()));
    char buf[NETTASKSTR];
    EXPECT_EQ(NetTask.GetTask(buf), CTL_OUT);
    // A 3000-byte body is queued cut to NETBODYMAX characters.
    EXPECT_EQ(strlen(buf), static_cast<size_t>(NETBODYMAX));

    // A flood of garbage and of frames never lets the stream grow.
    std::string junk(1400, 'j');
    std::string frames;
    for (int i = 0; i < 20; ++i)
        frames += "{X:CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;:0}#";
    // Three hundred rounds each feed 1400 junk bytes and 20 frames. The stream must never hold
    // more than one round's bytes, while the queue stays capped at MAXNETTASK.
    for (int i = 0; i < 300; ++i) {
        NetFeed(junk.data(), static_cast<int>(junk.size()));
        NetFeed(frames.data(), static_cast<int>(frames.size()));
        EXPECT_LE(m_RecvBuffer.size(), frames.size() + junk.size());
    }
    EXPECT_EQ(NetTask.TaskInIdx, MAXNETTASK);
    testing::internal::GetCapturedStdout();
}

} // namespace
