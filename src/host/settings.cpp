#include "host/settings.h"

#include "files/ini_file.h"
#include "host/host_services.h"

std::string settingsPath()
{
    return host().files.runDirectory() + "/cif.ini";
}

std::string readPhotoRootSetting()
{
    return readIniValue(settingsPath(), "设置", "图片目录", "");
}

std::string readCounterUrlSetting()
{
    return readIniValue(settingsPath(), "设置", "统计地址", "");
}
