// A detail table following a master through its data source: the detail keeps to the master's
// current record as the master scrolls, after index changes on the detail and while the link
// is switched off and on; new detail records take the master's value; circular links refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/db/dataset/data_source.h"
#include "tests/components/table/table_fixture.h"

namespace zeltim::table_test {
namespace {

class TableMasterLinkTest : public TableTest {
 protected:
  // "Dosya" with files 1 to 6, and "Belge" with documents of every file but 4, in an order
  // no index keeps; FBelge maps each file to its documents.
  void MakeDosyaBelge() {
    auto dosya = NewTable("Dosya");
    dosya->FieldDefs().Add("No", zplat::ftInteger, 0, true);
    dosya->FieldDefs().Add("Ad", zplat::ftString, 20);
    dosya->IndexDefs().Add("", "No", zplat::ixPrimary);
    dosya->CreateTable();
    dosya->Open();
    for (int32_t no = 1; no <= 6; ++no) {
      dosya->Append();
      dosya->FieldByName("No")->SetAsInteger(no);
      dosya->FieldByName("Ad")->SetAsString("Dosya " + std::to_string(no));
      dosya->Post();
    }
    auto belge = NewTable("Belge");
    belge->FieldDefs().Add("No", zplat::ftInteger, 0, true);
    belge->FieldDefs().Add("DosyaNo", zplat::ftInteger);
    belge->FieldDefs().Add("Konu", zplat::ftString, 20);
    belge->IndexDefs().Add("", "No", zplat::ixPrimary);
    belge->IndexDefs().Add("ByDosya", "DosyaNo", 0);
    belge->CreateTable();
    belge->Open();
    for (int32_t no = 1; no <= 30; ++no) {
      const int32_t dosyaNo = int32_t((no * 7) % 6 + 1);
      if (dosyaNo == 4) continue;
      belge->Append();
      belge->FieldByName("No")->SetAsInteger(no);
      belge->FieldByName("DosyaNo")->SetAsInteger(dosyaNo);
      belge->FieldByName("Konu")->SetAsString("Belge " + std::to_string(no));
      belge->Post();
      FBelge[dosyaNo].push_back(no);
    }
  }

  // The detail shows the documents of the master's current file, and counts them.
  void ExpectDetailOfCurrentMaster(TZELTIMTable& Master, TZELTIMTable& Detail) {
    const int32_t dosyaNo = Master.FieldByName("No")->AsInteger();
    SCOPED_TRACE("file " + std::to_string(dosyaNo));
    std::vector<int32_t> expected = FBelge[dosyaNo];
    std::vector<int32_t> seen;
    for (Detail.First(); !Detail.Eof(); Detail.Next()) {
      EXPECT_EQ(Detail.FieldByName("DosyaNo")->AsInteger(), dosyaNo);
      seen.push_back(Detail.FieldByName("No")->AsInteger());
    }
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Detail.RecordCount(), int(expected.size()));
    EXPECT_TRUE(Detail.Ranged());
  }

  int BelgeCount() const {
    size_t count = 0;
    for (const auto& [dosya, belgeler] : FBelge) count += belgeler.size();
    return int(count);
  }

  std::map<int32_t, std::vector<int32_t>> FBelge;
};

TEST_F(TableMasterLinkTest, DetailFollowsTheMaster) {
  MakeDosyaBelge();
  auto master = NewTable("Dosya");
  master->Open();
  zplat::TDataSource source;
  source.SetDataSet(master.get());
  auto detail = NewTable("Belge");
  detail->SetExclusive(true);
  detail->SetIndexName("ByDosya");
  detail->SetMasterSource(&source);
  detail->SetMasterFields("No");
  EXPECT_EQ(detail->MasterSource(), &source);
  EXPECT_EQ(detail->MasterFields(), "No");
  detail->Open();

  for (master->First(); !master->Eof(); master->Next())
    ExpectDetailOfCurrentMaster(*master, *detail);
  // A file without documents leaves the detail empty.
  master->First();
  master->MoveBy(3);
  ASSERT_EQ(master->FieldByName("No")->AsInteger(), 4);
  EXPECT_TRUE(detail->IsEmpty());
  EXPECT_EQ(detail->RecordCount(), 0);

  // Indexes added and deleted on the detail leave the cursor without its range; the link
  // puts the same range back.
  master->Prior();
  detail->AddIndex("ByKonu", "Konu", 0);
  ExpectDetailOfCurrentMaster(*master, *detail);
  detail->DeleteIndex("ByKonu");
  ExpectDetailOfCurrentMaster(*master, *detail);

  // A new document holds its file's number when OnNewRecord runs.
  int32_t seenInNewRecord = -1;
  detail->OnNewRecord = [&](zplat::TDataSet* DataSet) {
    seenInNewRecord = DataSet->FieldByName("DosyaNo")->AsInteger();
  };
  detail->Append();
  EXPECT_EQ(seenInNewRecord, 3);
  detail->FieldByName("No")->SetAsInteger(100);
  detail->Post();
  FBelge[3].push_back(100);
  ExpectDetailOfCurrentMaster(*master, *detail);

  // The link switched off shows every document; switched on, the master's again.
  source.SetEnabled(false);
  EXPECT_FALSE(detail->Ranged());
  EXPECT_EQ(detail->RecordCount(), BelgeCount());
  source.SetEnabled(true);
  ExpectDetailOfCurrentMaster(*master, *detail);

  std::vector<zplat::TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  EXPECT_EQ(masterFields, std::vector<zplat::TField*>{master->FieldByName("No")});
  EXPECT_EQ(detailFields, std::vector<zplat::TField*>{detail->FieldByName("DosyaNo")});
}

TEST_F(TableMasterLinkTest, CircularLinksAndMissingIndexRefused) {
  MakeDosyaBelge();
  auto master = NewTable("Dosya");
  auto detail = NewTable("Belge");
  zplat::TDataSource masterSource, detailSource;
  masterSource.SetDataSet(master.get());
  detailSource.SetDataSet(detail.get());
  detail->SetMasterSource(&masterSource);
  EXPECT_EQ(test::DatabaseErrorOf([&] { master->SetMasterSource(&detailSource); }),
            "Circular data links are not allowed");
  EXPECT_EQ(test::DatabaseErrorOf([&] { detail->SetMasterSource(&detailSource); }),
            "Circular data links are not allowed");
  EXPECT_EQ(master->MasterSource(), nullptr);
  EXPECT_EQ(detail->MasterSource(), &masterSource);

  master->Open();
  detail->SetMasterFields("No");
  detail->SetIndexName("Yok");
  std::vector<zplat::TField*> masterFields, detailFields;
  EXPECT_EQ(test::DatabaseErrorOf([&] { detail->GetDetailLinkFields(masterFields, detailFields); }),
            "Index 'Yok' not found");
  // Without an index name, the primary index's fields.
  detail->SetIndexName("");
  detail->Open();
  detail->GetDetailLinkFields(masterFields, detailFields);
  EXPECT_EQ(detailFields, std::vector<zplat::TField*>{detail->FieldByName("No")});
}

}  // namespace
}  // namespace zeltim::table_test
