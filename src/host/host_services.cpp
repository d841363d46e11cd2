#include "host/host_services.h"

HostServices &host()
{
    static HostServices *services = new HostServices; // never destroyed: workers may outlive main
    return *services;
}
