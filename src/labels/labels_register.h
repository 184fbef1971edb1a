/*
 * Declares the one call that registers the label printing screen.
 */
#pragma once
void register_labels_screens();
