// Umbrella header of the expr layer.
#pragma once
