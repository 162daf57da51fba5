#include "processor/PreDelayLine.h"

void PreDelayLine::prepare (int maximumDelayInSamples)
{
    maximumDelay = maximumDelayInSamples;
    length = maximumDelayInSamples + 2;
    history.prepare (length);
}

void PreDelayLine::release()
{
    history.release();
    maximumDelay = 0;
    length = 0;
}
