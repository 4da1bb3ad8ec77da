#pragma once

class UserTrack;

// One measurement that the lens solve fits: a solved tracker's 2-D position
// at a frame, as the tracker's data for the camera's clip holds it.
struct LensObservation
{
    const UserTrack* tracker = nullptr;
    int frame = 0;
    double x = 0.0;
    double y = 0.0;
};
