#include "host/host_services.h"

HostServices &host()
{
    static HostServices services;
    return services;
}
