#pragma once

// Reads "environment.txt" from the system, application and user folders, in
// that order, and puts every "NAME = value" line into the process
// environment, so user settings win over application settings, which win over
// system settings. Names and values are taken as plain data: nothing is
// expanded or run. Missing files are passed over; no messages.
void readEnvironmentFile();
