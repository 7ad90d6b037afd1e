// Compiled only by the layering_planted_include test, as part of the scan engine: an
// engine file that includes a window header must fail to compile.
#include "scanner/engine/scan_session.h"
#include "scanner/ui/form_ip_scan.h"
