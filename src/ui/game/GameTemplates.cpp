// The entry templates of the inventory panel and the sniper list.
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/game/GameText.h"
#include "ui/game/GameViewParts.h"
#include "ui/game/GameWidgets.h"
#include "ui/toolkit/Presentation.h"

namespace UI {

using engine::Button;
using engine::Color;
using engine::Image;
using engine::Node;
using engine::Text;
using namespace GameView;
namespace T = GameText;

namespace {

// Sets up the entry as a column, so the parts added afterwards stack in call order: head,
// explanation, buttons. The entry functions that use it call it first.
void EntryBase(Node& entry) {
  auto* bg = entry.AddComponent<Image>();
  bg->sprite = Blank();
  bg->raycastTarget = false;
  Column(entry)->padding = {0, 0, 0, 0};
}

// Returns the head row so that a caller can append to it; EquipMarker uses this to put its text
// after the name.
Node* EntryHead(Node& entry) {
  Node* head = entry.AddChild("Head");
  Row(*head, 1);
  Height(*head, 1);
  // "a)": the entry's letter after a verb key.
  Node* letter = LabelNode(*head, "Letter");
  // Two columns hold exactly a letter and its bracket, and wrapping is off so the pair stays on
  // one row.
  letter->AddComponent<engine::LayoutElement>()->preferredWidth = 2;
  letter->GetComponent<Text>()->wrap = false;
  Node* image = head->AddChild("Image");
  // Reserves one cell for the icon, which is stretched inside it and starts out blank.
  auto* slot = image->AddComponent<engine::LayoutElement>();
  slot->preferredWidth = 1;
  slot->preferredHeight = 1;
  Node* icon = Stretch(*image, "Icon");
  icon->AddComponent<Image>()->sprite = Blank();
  Node* name = LabelNode(*head, "Name");
  // The name takes the width left over in the row, which pushes a marker added later to the right
  // end.
  FlexWidth(*name);
  return head;
}

// The name is a parameter because an item entry has two such texts, "Explain" and "Scope", which
// must be told apart.
void EntryExplain(Node& entry, const char* name = "Explain") {
  Node* explain = entry.AddChild(name);
  auto* t = explain->AddComponent<Text>();
  t->color = Color::Grey(0.4f);
  auto* skin = explain->AddComponent<UISkinText>();
  // Each skin has its own grey, lighter for the black one and darker for the white one, to keep
  // the text readable on both.
  skin->blackColor = Color::Grey(0.75f);
  skin->whiteColor = Color::Grey(0.3f);
  // A minimum of 0 lets a long text shrink to the log's width instead of widening the entry.
  explain->AddComponent<engine::LayoutElement>()->minWidth = 0;
}

void EquipMarker(Node& head) {
  Node* marker = LabelNode(head, "EquipText", T::Get("UI_INVEN_IN_USE"));
  marker->GetComponent<Text>()->bold = true;
  // Starts hidden, so a fresh entry does not read as in use.
  marker->SetActive(false);
}

// The entry's buttons on a row of their own under its texts, so a narrow
// log never squeezes the name.
Node* EntryButtons(Node& entry) {
  Node* row = entry.AddChild("Buttons");
  Row(*row, 1)->padding = {2, 0, 0, 0};
  Height(*row, 1);
  return row;
}

void ItemEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EquipMarker(*EntryHead(entry));
  EntryExplain(entry);
  EntryExplain(entry, "Scope");
  Node* buttons = EntryButtons(entry);
  BracketButton(*buttons, "Equip", T::Get("CODE_INVENTORY_EQUIP"), keys.Label(GameAction::Equip));
  BracketButton(*buttons, "Drop", T::Get("UI_BTN_DROP"), keys.Label(GameAction::Drop));
}

void BulletEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EntryHead(entry);
  EntryExplain(entry);
  BracketButton(*EntryButtons(entry), "Drop", T::Get("UI_BTN_DROP"), keys.Label(GameAction::Drop));
}

void VehicleEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EntryHead(entry);
  EntryExplain(entry);
  // The button has its own node name but answers to the same Drop action as the other entries, so
  // one key serves them all.
  BracketButton(*EntryButtons(entry), "VDrop", T::Get("UI_BTN_GETOFF"),
                keys.Label(GameAction::Drop));
}

// Has two slot buttons in place of the single equip button, each with its own action.
void ConsumEntry(Node& entry, const GameKeyMap& keys) {
  EntryBase(entry);
  EquipMarker(*EntryHead(entry));
  EntryExplain(entry);
  Node* buttons = EntryButtons(entry);
  BracketButton(*buttons, "Slot 1", T::Get("UI_BTN_SLOT1"), keys.Label(GameAction::PutSlot1));
  BracketButton(*buttons, "Slot 2", T::Get("UI_BTN_SLOT2"), keys.Label(GameAction::PutSlot2));
  BracketButton(*buttons, "Drop", T::Get("UI_BTN_DROP"), keys.Label(GameAction::Drop));
}

// The whole row is the button here, so it skips EntryBase and the separate button row.
void SniperEntry(Node& entry) {
  entry.AddComponent<Button>();
  Row(entry);
  LabelNode(entry, "Mark", "▸ ");
  Node* name = LabelNode(entry, "Text");
  name->GetComponent<Text>()->richText = false;  // a player's name
  FlexWidth(*name);
}

}  // namespace

void RegisterGameTemplates(engine::ResourceStore& store, const GameKeyMap& keys) {
  // The key map is copied into each builder because the store runs it after this call, when the
  // `keys` reference may no longer be valid. A later change to the caller's map does not reach
  // these templates.
  auto with = [keys](void (*build)(Node&, const GameKeyMap&)) {
    return [keys, build](Node& n) { build(n, keys); };
  };
  store.AddTemplate(CanvasGame::ITEM_ENTRY, with(ItemEntry));
  store.AddTemplate(CanvasGame::BULLET_ENTRY, with(BulletEntry));
  store.AddTemplate(CanvasGame::VEHICLE_ENTRY, with(VehicleEntry));
  store.AddTemplate(CanvasGame::CONSUM_ENTRY, with(ConsumEntry));
  store.AddTemplate(CanvasGame::SNIPER_ENTRY, SniperEntry);
}

}  // namespace UI
