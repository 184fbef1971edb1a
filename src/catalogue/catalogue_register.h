#pragma once

// Makes this folder's screens known to the screen registry.
void register_catalogue_screens();
