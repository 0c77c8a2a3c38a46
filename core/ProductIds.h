/*
 * Product identity of the camera family: the vendor ID and the table of the
 * 151 supported product IDs.
 *
 * The order of the table is fixed: the position of an entry selects the camera
 * class that drives it (entries 74 and 111 are supported devices without a
 * class). The vendor ID and every product-ID value are this project's own
 * assignment; they are not registered with any USB body, so cameras, the
 * library and the simulator only have to agree with each other. Keep the values
 * unique: a test checks it.
 *
 * Header only and free of library dependencies: the library and the simulator
 * both include it.
 */
#ifndef EKR_PRODUCTIDS_H
#define EKR_PRODUCTIDS_H

#include <cstring>

// The camera maker's USB vendor ID (our own assignment).
constexpr unsigned short EKR_VENDOR_ID = 0x3E7C;

// Number of entries of PID_cameras.
constexpr int EKR_PID_COUNT = 151;

// One supported product: its USB product ID and the camera class that its
// position selects (nullptr: supported, but no class drives it).
struct EKR_PID_ENTRY {
    unsigned short usPID;
    const char* pszClass;
};

// The supported products in their fixed order.
inline constexpr EKR_PID_ENTRY PID_cameras[EKR_PID_COUNT] = {
    {0x7100, "CCameraS856MM"}, // 0
    {0x7101, "CCameraS818MM"},
    {0x7102, "CCameraS818MC"},
    {0x7103, "CCameraS854MC"},
    {0x7104, "CCameraS854MM"},
    {0x7105, "CCameraS855MC"},
    {0x7106, "CCameraS857MC"},
    {0x7107, "CCameraS803MM"},
    {0x7108, "CCameraS803MC"},
    {0x7109, "CCameraS844MC"},
    {0x710A, "CCameraS844MC_Pro"}, // 10
    {0x710B, "CCameraS825MC_Pro"},
    {0x710C, "CCameraS818MM_S"},
    {0x710D, "CCameraS818MC_S"},
    {0x710E, "CCameraS818MM_Mini"},
    {0x710F, "CCameraS818MC_Mini"},
    {0x7110, "CCameraS837MC_Pro"},
    {0x7111, "CCameraS835MC"},
    {0x7112, "CCameraS835MC"},
    {0x7113, "CCameraS835MC"},
    {0x7114, "CCameraS819MM"}, // 20
    {0x7115, "CCameraS819MC"},
    {0x7116, "CCameraS819MM_C"},
    {0x7117, "CCameraS819MC_C"},
    {0x7118, "CCameraS819MM_Pro"},
    {0x7119, "CCameraS819MC_Pro"},
    {0x711A, "CCameraS819MM_Mini"},
    {0x711B, "CCameraS847MM"},
    {0x711C, "CCameraS847MC"},
    {0x711D, "CCameraS847MM_C"},
    {0x711E, "CCameraS847MC_C"}, // 30
    {0x711F, "CCameraS847MM_Pro"},
    {0x7120, "CCameraS847MC_Pro"},
    {0x7121, "CCameraS843MM"},
    {0x7122, "CCameraS843MC"},
    {0x7123, "CCameraS843MM_Pro"},
    {0x7124, "CCameraS843MC_Pro"},
    {0x7125, "CCameraS843GT"},
    {0x7126, "CCameraS850MC"},
    {0x7127, "CCameraS850MC_C"},
    {0x7128, "CCameraS853MM"}, // 40
    {0x7129, "CCameraS853MC"},
    {0x712A, "CCameraS853MM_C"},
    {0x712B, "CCameraS853MC_C"},
    {0x712C, "CCameraS853MM_Pro"},
    {0x712D, "CCameraS853MC_Pro"},
    {0x712E, "CCameraS853GT"},
    {0x712F, "CCameraS815MC_Pro"},
    {0x7130, "CCameraS808MM_Mini"},
    {0x7131, "CCameraS810MC_DDR"},
    {0x7132, "CCameraS810MC_Pro"}, // 50
    {0x7133, "CCameraS813MC"},
    {0x7134, "CCameraS813MC_C"},
    {0x7135, "CCameraS813MC"},
    {0x7136, "CCameraS813MC"},
    {0x7137, "CCameraS829MC"},
    {0x7138, "CCameraS851MC"},
    {0x7139, "CCameraS804MC"},
    {0x713A, "CCameraS804MC_Pro"},
    {0x713B, "CCameraS820MC"},
    {0x713C, "CCameraS820MC_Pro"}, // 60
    {0x713D, "CCameraS836MC"},
    {0x713E, "CCameraS836MC_Pro"},
    {0x713F, "CCameraS838MM"},
    {0x7140, "CCameraS838MC"},
    {0x7141, "CCameraS838MM_C"},
    {0x7142, "CCameraS838MC_C"},
    {0x7143, "CCameraS838MM_Pro"},
    {0x7144, "CCameraS838MC_Pro"},
    {0x7145, "CCameraS838MM_Mini"},
    {0x7146, "CCameraS826MM"}, // 70
    {0x7147, "CCameraS801MC"},
    {0x7148, "CCameraS826MM_Pro"},
    {0x7149, "CCameraS801MC_Pro"},
    {0x714A, nullptr},
    {0x714B, "CCameraS840MC_Pro"},
    {0x714C, "CCameraS817MM_Pro"},
    {0x714D, "CCameraS817MC_Pro"},
    {0x714E, "CCameraS817MM_Duo"},
    {0x714F, "CCameraS817MC_Duo"},
    {0x7150, "CCameraS822MM"}, // 80
    {0x7151, "CCameraS822MC"},
    {0x7152, "CCameraS812MC"},
    {0x7153, "CCameraS812MC_Pro"},
    {0x7154, "CCameraS849MC"},
    {0x7155, "CCameraS849MC_Pro"},
    {0x7156, "CCameraS845MC"},
    {0x7157, "CCameraS845MC_C"},
    {0x7158, "CCameraS845MC_Pro"},
    {0x7159, "CCameraS814MC_Pro"},
    {0x715A, "CCameraS839MM_Pro"}, // 90
    {0x715B, "CCameraS806MM"},
    {0x715C, "CCameraS806MM_Pro"},
    {0x715D, "CCameraS823MM"},
    {0x715E, "CCameraS823MC"},
    {0x715F, "CCameraS823MM_Pro"},
    {0x7160, "CCameraS846MM_Pro"},
    {0x7161, "CCameraS846MM_Mini"},
    {0x7162, "CCameraS841MM_Pro"},
    {0x7163, "CCameraS832MM"},
    {0x7164, "CCameraS832MC"}, // 100
    {0x7165, "CCameraS832MM_DDR"},
    {0x7166, "CCameraS832MC_Pro"},
    {0x7167, "CCameraS832MM_Mini"},
    {0x7168, "CCameraS827MC"},
    {0x7169, "CCameraS827MC_Pro"},
    {0x716A, "CCameraS830MC_Pro"},
    {0x716B, "CCameraS816MC"},
    {0x716C, "CCameraS816MC_Pro"},
    {0x716D, "CCameraS811MC"},
    {0x716E, "CCameraS811MC_Pro"}, // 110
    {0x716F, nullptr},
    {0x7170, "CCameraS826MM_Pro"},
    {0x7171, "CCameraS833MM"},
    {0x7172, "CCameraS834MM"},
    {0x7173, "CCameraS834MC"},
    {0x7174, "CCameraS834MM_Pro"},
    {0x7175, "CCameraS834MC_Pro"},
    {0x7176, "CCameraS821MC_DDR"},
    {0x7177, "CCameraS807MM_DDR"},
    {0x7178, "CCameraS807MC"}, // 120
    {0x7179, "CCameraS807MM_Pro"},
    {0x717A, "CCameraS807MC_Pro"},
    {0x717B, "CCameraS807MC_Skolvar"},
    {0x717C, "CCameraS824MC_Pro"},
    {0x717D, "CCameraS824MM_Pro"},
    {0x717E, "CCameraS809MM_DDR"},
    {0x717F, "CCameraS809MC"},
    {0x7180, "CCameraS809MM_Pro"},
    {0x7181, "CCameraS809MC_Pro"},
    {0x7182, "CCameraS805MM_DDR"}, // 130
    {0x7183, "CCameraS805MC_DDR"},
    {0x7184, "CCameraS805MM_Pro"},
    {0x7185, "CCameraS805MC_Pro"},
    {0x7186, "CCameraS802MM_DDR"},
    {0x7187, "CCameraS802MC_DDR"},
    {0x7188, "CCameraS802MM_Pro"},
    {0x7189, "CCameraS802MC_Pro"},
    {0x718A, "CCameraS831MM_DDR"},
    {0x718B, "CCameraS831MC_DDR"},
    {0x718C, "CCameraS831MM_Pro"}, // 140
    {0x718D, "CCameraS831MC_Pro"},
    {0x718E, "CCameraS848MM"},
    {0x718F, "CCameraS848MC"},
    {0x7190, "CCameraS848MC_Pro"},
    {0x7191, "CCameraS842MM_DDR"},
    {0x7192, "CCameraS842MC_DDR"},
    {0x7193, "CCameraS842MM_Pro"},
    {0x7194, "CCameraS842MC_Pro"},
    {0x7195, "CCameraS828MM_Pro"},
    {0x7196, "CCameraS852MM_Pro"}, // 150
};

// Position of a product ID in PID_cameras, -1 when it is not supported.
inline int EKRProductIndex(int pid)
{
    for (int i = 0; i < EKR_PID_COUNT; i++)
        if (PID_cameras[i].usPID == pid)
            return i;
    return -1;
}

// Class name selected by a product ID; nullptr when unsupported or classless.
inline const char* EKRProductClass(int pid)
{
    int i = EKRProductIndex(pid);
    return i < 0 ? nullptr : PID_cameras[i].pszClass;
}

// Product ID of the first entry that selects the named class, -1 when none.
inline int EKRProductOfClass(const char* pszClass)
{
    if (!pszClass)
        return -1;
    for (int i = 0; i < EKR_PID_COUNT; i++)
        if (PID_cameras[i].pszClass && std::strcmp(PID_cameras[i].pszClass, pszClass) == 0)
            return PID_cameras[i].usPID;
    return -1;
}

#endif // EKR_PRODUCTIDS_H
