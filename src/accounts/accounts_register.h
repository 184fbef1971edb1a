#pragma once

// Makes this folder's screens known to the screen registry.
void register_accounts_screens();
