// Date and time texts: two texts of the input as dates and date-times, one as
// a text to tidy or cut to hours and minutes; and date records stepped back
// by a number of days.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dorlix.h"
#include "libfuzzhost.h"

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    DateRecord date;
    date.year = in.ConsumeIntegral<int>();
    date.day = in.ConsumeIntegral<signed char>();
    date.month = in.ConsumeIntegral<signed char>();
    const int days = in.ConsumeIntegral<int>();
    const std::string a = in.ConsumeRandomLengthString(200);
    const std::string b = in.ConsumeRemainingBytesAsString().c_str();

    ComputeDaySpan(a.c_str(), b.c_str());
    ComputeDayTimeSpan(a.c_str(), b.c_str());
    // The outputs have the documented room: the text's length + 1, and at
    // least 24 bytes for GetTimeMinute.
    std::unique_ptr<char[]> tidy(new char[b.size() + 1]);
    ChangTimeFormat(b.c_str(), tidy.get());
    std::unique_ptr<char[]> minute(new char[std::max<size_t>(b.size() + 1, 24)]);
    GetTimeMinute(b.c_str(), minute.get());
    GetAbsDays(&date);
    DateRecord back;
    GetDateByTimeSpan(&date, days, &back);
    return 0;
}
