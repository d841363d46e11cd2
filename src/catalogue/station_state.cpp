/*
 * Hands every caller the same process-wide StationState, built on the first call.
 */
#include "catalogue/station_state.h"

StationState &station()
{
    static StationState state;
    return state;
}
