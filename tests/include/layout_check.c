/* Every field of the records of dorlix.h at the offset the library's files,
 * packets and datagrams put it, checked by whichever compiler reads this
 * file (C89 and later, C++98 and later, every target). With
 * DORLIX_CHECK_BROKEN one check is false: the compile must fail. */
#include <stddef.h>

#include "dorlix.h"

/* Each check names itself T_f through token pasting, so a failed compile points at the record and
   field; AT(Dev_Head, kind, 14) yields Dev_Head_kind. */
#define AT(T, f, off) DORLIX_STATIC_ASSERT(offsetof(T, f) == (off), T##_##f)

AT(SysEnvItem, value, 0);
AT(SysEnvItem, label, 256);
AT(SysEnvItem, key, 512);
AT(SysEnvItem, type, 612);
/* The gap from reservedArea at 4 to reserved1 at 4100 spans 4096 bytes, and the items follow the
   4110-byte head. */
AT(SysEnvRecord, reserved0, 0);
AT(SysEnvRecord, reservedArea, 4);
AT(SysEnvRecord, reserved1, 4100);
AT(SysEnvRecord, printType, 4104);
AT(SysEnvRecord, inertia, 4106);
AT(SysEnvRecord, items, 4110);
AT(SysEnvFileHeader, version, 0);
AT(SysEnvFileHeader, magic, 4);
AT(SysEnvFileHeader, systemName, 104);
AT(SysEnvFileHeader, versionText, 304);
AT(SysEnvFileHeader, text200, 324);
AT(SysEnvFileHeader, oemText, 344);
AT(SysEnvFileHeader, filePath, 364);
AT(SysEnvFileHeader, reserved, 624);
AT(SysEnvFileHeader, writeTime, 630);
AT(SysEnvFileHeader, zero, 684);
/* Header and record must add up to DORLIX_ENV_FILE_SIZE, so growing either one without the other
   stops the build. */
DORLIX_STATIC_ASSERT(sizeof(SysEnvFileHeader) + sizeof(SysEnvRecord) == DORLIX_ENV_FILE_SIZE, env_file_size);
AT(SpecialFunSet, flags, 0);
AT(SpecialFunSet, dateCount, 48);
AT(SpecialFunSet, dateOrder, 52);
AT(SpecialFunSet, unused, 88);
AT(SpecialFunSet, dateText, 92);
AT(SpecialFunSet, further, 192);

/* The head's kind byte at 14 is where the station program writes INFO_KIND through KIND_AT. */
AT(Dev_Head, sync, 0);
AT(Dev_Head, flags, 2);
AT(Dev_Head, reserved6, 6);
AT(Dev_Head, length, 8);
AT(Dev_Head, count, 12);
AT(Dev_Head, kind, 14);
AT(Dev_Head, reserved15, 15);
AT(Dev_Head, reserved19, 19);
/* Text follows a two-byte id, which the station program reads back as low byte then high byte. */
AT(Dev_Info, id, 0);
AT(Dev_Info, text, 2);
AT(Dev_Item, id, 0);
AT(Dev_Item_New, id, 0);
AT(Dev_Item_New, check, 2);
AT(Dev_Item_New, judge, 4);
AT(Dev_Std, id, 0);
AT(Dev_Std, first, 2);
AT(Dev_Std, second, 6);
AT(Dev_Std_Java, id, 0);
AT(Dev_Std_Java, first, 4);
AT(Dev_Std_Java, second, 8);
AT(Dev_Pro, id, 0);
AT(Dev_Pro, points, 4);
AT(Dev_Pro, point, 8);
/* With point at 8 and name at 10008, 10000 bytes lie between them. */
AT(Dev_Pro, name, 10008);
AT(Dev_Prodata_Write, points, 0);
AT(Dev_Prodata_Write, point, 4);
AT(Dev_Result, id, 0);
AT(Dev_Result, text, 2);
AT(Dev_Result, judge, 12);
AT(Dev_ResultStr, id, 0);
AT(Dev_ResultStr, text, 2);
AT(Dev_ResultStr, judge, 102);
AT(Dev_Result_All, mark, 0);
AT(Dev_Result_All, form, 2);
AT(Dev_Result_All, id, 6);
AT(Dev_Result_All, text, 8);
AT(Dev_Result_All, judge, 108);
AT(Dev_Result_All, zero, 109);
AT(Dev_Result_All, reserved, 110);
AT(Dev_Result_All, end, 209);
AT(Dev_Result_Type, type, 0);

/* The address spans 16 bytes, from 8 up to port at 24. */
AT(NetBlockHead, mark, 0);
AT(NetBlockHead, length, 4);
AT(NetBlockHead, address, 8);
AT(NetBlockHead, port, 24);
AT(HostIPList, count, 0);
AT(HostIPList, addr, 4);
AT(HostIPList, hostName, 5004);
AT(SerialPortList, count, 0);
AT(SerialPortList, name, 4);
AT(DateRecord, year, 0);
AT(DateRecord, day, 4);
AT(DateRecord, month, 5);
AT(TimeRecord, hour, 0);
AT(TimeRecord, minute, 1);
AT(TimeRecord, second, 2);
AT(TimeRecord, millisecond, 3);
AT(DriveInfo, letter, 0);
AT(DriveInfo, totalKB, 50);
AT(DriveInfo, freeKB, 54);
AT(DriveInfo, typeName, 58);
AT(DriveInfo, typeCode, 158);
AT(DriveInfo, unit, 162);
AT(DriveInfo, sizeValid, 182);
AT(DriveList, count, 0);
AT(DriveList, drive, 4);

#ifdef DORLIX_CHECK_BROKEN
/* Dev_Head.count sits at 12, so this claim of 13 is false by design and must fail the compile. */
DORLIX_STATIC_ASSERT(offsetof(Dev_Head, count) == 13, broken_check);
#endif

/* Something to compile besides the checks. */
int dorlix_layout_checked(void) {
    /* An external function, so the file defines something besides the static checks. */
    return (int)sizeof(Dev_Head);
}
