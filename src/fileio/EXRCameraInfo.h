#pragma once

// Camera values stored as header attributes of an OpenEXR file by the
// camera-taking writers of EXRRasterFileIO ("near", "far", "trans", "rot",
// "focal", "asp"). Nothing in the program reads them back.
struct EXRCameraInfo
{
    double trans[3] = {0.0, 0.0, 0.0};
    double rot[3] = {0.0, 0.0, 0.0};
    float focal = 0.0f;
    float asp = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
};
