#!/bin/bash
# plant_links.sh <folder>
# Plants links as another account of the machine could before the teacher's program starts: in
# each case a data folder in which the upload folder, the update folder, a folder on the way to
# them or an entry of the upload folder is a symbolic link to a folder of someone else's files.
# Wine shows a symbolic link to a folder as a junction. "plain" has no link: its upload and update
# folders hold files that the program is to delete.
set -eu
root=$1
rm -rf "$root"
mkdir -p "$root"

# Someone else's files, laid out so that each path the program works on also lies below the link.
fill() {
  local folder=$1
  mkdir -p "$folder/sub"
  for name in keep.txt upload_zip_0.zip OmbiMarking_Setup.exe OmbiMarking-update.xml sub/keep.txt; do
    echo "precious $name" > "$folder/$name"
  done
}

# plant <case> <link, below the data folder> <what lies below the link's target>
plant() {
  local case=$1 link=$2 below=$3
  mkdir -p "$root/$case/data/$(dirname "$link")"
  fill "$root/$case/victim/$below"
  ln -s "$root/$case/victim" "$root/$case/data/$link"
}

plant upload quarne/OmbiMarking/UpLoad .
plant parent quarne/OmbiMarking UpLoad
plant top quarne OmbiMarking/UpLoad
plant update OmbiMarkingUpgrade .
plant entry quarne/OmbiMarking/UpLoad/entry .

fill "$root/plain/data/quarne/OmbiMarking/UpLoad"
fill "$root/plain/data/OmbiMarkingUpgrade"
