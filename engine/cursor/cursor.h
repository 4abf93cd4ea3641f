// Umbrella header of the cursor layer.
#pragma once
