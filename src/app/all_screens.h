#pragma once

// Registers the screens of every folder with the screen registry.
void register_all_screens();
