// Umbrella header of the sql layer.
#pragma once
