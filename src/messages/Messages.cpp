#include "messages/Messages.h"

#include "messages/Catalogue.h"

namespace Messages {

ZoneItem ZoneItem::From(const GameStruct::Item& item) {
  return {item.ID,    item.Index,      item.Type,   item.ConsumType,         item.Count,
          item.Durability, item.Weight, item.BulletID, item.IsSupply ? 1 : 0};
}

std::shared_ptr<GameStruct::Item> ZoneItem::ToItem() const {
  auto item = std::make_shared<GameStruct::Item>();
  item->ID = ID;
  item->Index = Index;
  item->Type = Type;
  item->ConsumType = ConsumType;
  item->Count = Count;
  item->Durability = Durability;
  item->Weight = Weight;
  item->BulletID = BulletID;
  item->IsSupply = IsSupply == 1;
  return item;
}

}  // namespace Messages
