/*
 * Runs connect and disconnect as one guarded sequence and keeps the list of clients that hear of
 * it. SetConnected calls the virtual steps and events in order, and an exception from any of them
 * ends the sequence there. Clients are tied in by free notifications, so one that is destroyed
 * drops out of the list through Notification.
 */
#include "platform/db/connection/custom_connection.h"

#include <algorithm>

#include "platform/db/dataset/dataset.h"

namespace zplat {

TCustomConnection::TCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}

TCustomConnection::~TCustomConnection() {
  Destroying();
  while (!FClients.empty()) UnRegisterClient(FClients.back().Component);
}

void TCustomConnection::SetConnected(bool Value) {
  if (IsLoading()) {
    FStreamedConnected = Value;
    return;
  }
  if (Value == GetConnected()) return;
  if (Value) {
    if (BeforeConnect) BeforeConnect(this);
    ConnectDirectory();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    // Clients hear of it before the disconnect step runs, while the connection is still up.
    SendConnectEvent(false);
    DisconnectDirectory();
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TCustomConnection::Loaded() {
  // The base must clear the loading flag first, or SetConnected would only store the value again.
  TComponent::Loaded();
  if (FStreamedConnected) {
    FStreamedConnected = false;
    SetConnected(true);
  }
}

void TCustomConnection::RegisterClient(TComponent* Client, TConnectChangeEvent Event) {
  auto it = std::find_if(FClients.begin(), FClients.end(),
                         [Client](const TClient& c) { return c.Component == Client; });
  // A second registration is ignored and the first Event stays.
  if (it != FClients.end()) return;
  FClients.push_back({Client, std::move(Event)});
  Client->FreeNotification(this);
}

void TCustomConnection::UnRegisterClient(TComponent* Client) {
  auto it = std::find_if(FClients.begin(), FClients.end(),
                         [Client](const TClient& c) { return c.Component == Client; });
  if (it == FClients.end()) return;
  FClients.erase(it);
  RemoveFreeNotification(Client);
}

int TCustomConnection::DataSetCount() const {
  return int(std::count_if(FClients.begin(), FClients.end(), [](const TClient& c) {
    return dynamic_cast<TDataSet*>(c.Component) != nullptr;
  }));
}

TDataSet* TCustomConnection::DataSets(int Index) const {
  for (const TClient& c : FClients) {
    auto* dataSet = dynamic_cast<TDataSet*>(c.Component);
    // Index counts down on datasets alone: with a dataset, another client and a dataset, Index 1
    // gives the third entry. Past the end the answer is null.
    if (dataSet && Index-- == 0) return dataSet;
  }
  return nullptr;
}

void TCustomConnection::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove) {
    auto it = std::find_if(FClients.begin(), FClients.end(),
                           [AComponent](const TClient& c) { return c.Component == AComponent; });
    if (it != FClients.end()) FClients.erase(it);
  }
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  std::vector<TClient> clients = FClients;
  for (const TClient& c : clients) {
    if (c.Event) c.Event(this, Connecting);
    if (auto* dataSet = dynamic_cast<TDataSet*>(c.Component))
      dataSet->DataEvent(TDataEvent::deConnectChange, Connecting);
  }
}

}  // namespace zplat
