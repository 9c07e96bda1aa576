// Bus mastering of PCI devices stopped before the exit from boot services.
#pragma once

// Disconnects the firmware drivers of every PCI device off bus 0 (VGA
// displays excepted) and clears Bus Master Enable in the command word of
// every PCI-to-PCI bridge. Failures are printed and skip one device or end
// the routine; nothing is reported back. Needs boot services.
void disable_bridge_bus_mastering();
