// The twelve kinds of level and how many objective reports complete each.
#pragma once

#include "platform/reflect.h"

enum class LevelType {
  CleanTrash,
  PickUpMedicine,
  PickUpFriend,
  DestroyGangsterCar,
  DefuseBomb,
  BustDrugDeal,
  HospitalRescue,
  MoneyDeal,
  SaveMayor,
  BankLoot,
  RescueChild,
  GangsterWreckingCity,
};

HC_ENUM_NAMES(LevelType, CleanTrash, PickUpMedicine, PickUpFriend, DestroyGangsterCar, DefuseBomb, BustDrugDeal,
              HospitalRescue, MoneyDeal, SaveMayor, BankLoot, RescueChild, GangsterWreckingCity)

// Reports needed to complete a level of that kind; 0 for a value outside the table (such a
// level never completes).
constexpr int ReportsNeeded(LevelType type) {
  switch (type) {
    case LevelType::CleanTrash: return 3;
    case LevelType::PickUpMedicine: return 1;
    case LevelType::PickUpFriend: return 1;
    case LevelType::DestroyGangsterCar: return 4;
    case LevelType::DefuseBomb: return 1;
    case LevelType::BustDrugDeal: return 3;
    case LevelType::HospitalRescue: return 4;
    case LevelType::MoneyDeal: return 6;
    case LevelType::SaveMayor: return 1;
    case LevelType::BankLoot: return 5;
    case LevelType::RescueChild: return 1;
    case LevelType::GangsterWreckingCity: return 10;
  }
  return 0;
}
