/*
 * Declares the call that registers the export and import screens.
 */
#pragma once
void register_exchange_screens();
