// What a database component asks of the datasets bound to it by name: to close when the
// database closes, each in its own way (a dataset with a prepared statement lets go of it
// too). The database reaches them through this, so it needs nothing of the dataset classes.
#pragma once

namespace zeltim {

class TZELTIMDatabaseClient {
 public:
  virtual ~TZELTIMDatabaseClient() = default;
  virtual void CloseByDatabase() = 0;
};

}  // namespace zeltim
