// The connection base: a component that is connected or not (a database), with connect and
// disconnect steps that a concrete connection fills in, four events around them, and the
// datasets and other clients registered with it, which hear of every connect and disconnect.
// A Connected value read while loading is applied when loading ends.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/components/component.h"

namespace zplat {

class TDataSet;
class TCustomConnection;

using TConnectionNotifyEvent = std::function<void(TCustomConnection* Sender)>;
using TConnectChangeEvent = std::function<void(TCustomConnection* Sender, bool Connecting)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* AOwner = nullptr);
  // Tells its clients it is going away; a concrete connection disconnects in its own
  // destructor.
  ~TCustomConnection() override;

  bool Connected() const { return GetConnected(); }
  // Connecting: BeforeConnect, the connect step, the clients told, AfterConnect.
  // Disconnecting: BeforeDisconnect, the clients told, the disconnect step, AfterDisconnect.
  // Virtual, so that a connection can mark the whole change, events included.
  virtual void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Clients are told of connects and disconnects: a dataset through its data event
  // (deConnectChange), any client through Event when given.
  void RegisterClient(TComponent* Client, TConnectChangeEvent Event = nullptr);
  void UnRegisterClient(TComponent* Client);
  // The registered clients that are datasets, in registration order.
  int DataSetCount() const;
  TDataSet* DataSets(int Index) const;

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  virtual bool GetConnected() const { return false; }
  virtual void ConnectDirectory() {}
  virtual void DisconnectDirectory() {}
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SendConnectEvent(bool Connecting);

 private:
  struct TClient {
    TComponent* Component;
    TConnectChangeEvent Event;
  };
  std::vector<TClient> FClients;
  bool FStreamedConnected = false;
};

}  // namespace zplat
