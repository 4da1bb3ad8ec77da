#pragma once

class UserTrack;

// Ends a track for the rest of an automatic tracking pass: sets its stopped
// flag and frees the reference and gradient windows it kept between steps.
void stopTrack(UserTrack* track);
