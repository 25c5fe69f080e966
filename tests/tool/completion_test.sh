#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion script of ondrix loads in bash and completes subcommands, options,
# Set types and the built-in object names, with and without the bash-completion package.
#   completion_test.sh TOOL COMPLETION_SCRIPT
set -u
tool=$1
script=$2
failures=0

# expect "WORDS..." WANTED...: completing the last word of WORDS offers every WANTED; with
# no WANTED, nothing.
expect() {
  local line=$1
  shift
  local offered
  offered=$(bash --norc --noprofile -c '
    [ "$1" = with ] && source /usr/share/bash-completion/bash_completion
    source "$2" || exit 3
    # Words split as bash splits them: at blanks, and around the colons of MODULE::name.
    read -ra COMP_WORDS <<<"${3//::/ :: }"
    [[ "$3" == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$4
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$4${3#ondrix}"
    COMP_POINT=${#COMP_LINE}
    _ondrix
    printf "%s\n" "${COMPREPLY[@]}"' completion "$mode" "$script" "$line" "$tool")
  if [ "$#" = 0 ] && [ -n "$offered" ]; then
    echo "FAIL ($mode bash-completion) \"$line\": nothing wanted;" \
      "offered: $(tr '\n' ' ' <<<"$offered")"
    failures=$((failures + 1))
  fi
  local want
  for want in "$@"; do
    if ! grep -qxF -- "$want" <<<"$offered"; then
      echo "FAIL ($mode bash-completion) \"$line\": \"$want\" not offered; offered: $(tr '\n' ' ' <<<"$offered")"
      failures=$((failures + 1))
    fi
  done
}

modes=(without)
[ -r /usr/share/bash-completion/bash_completion ] && modes+=(with)
for mode in "${modes[@]}"; do
  bash --norc --noprofile -c 'source "$1" && complete -p ondrix' loads "$script" >/dev/null ||
    { echo "FAIL: the script does not load"; exit 1; }
  expect "ondrix g" get
  expect "ondrix ta" table
  expect "ondrix get -" -t -r -O -c --json
  expect "ondrix table -" -C -m -M --community
  expect "ondrix -" --help --version -V
  expect "ondrix table -C " b c w i H h l f
  expect "ondrix walk -C " p E i I c t
  expect "ondrix discover -" --wait --from
  expect "ondrix discover 192.0.2.255 sysDes" sysDescr
  # SNMPv3's discovery takes no object.
  expect "ondrix discover -v 3 192.0.2.255 sysDes"
  expect "ondrix discover -v3 192.0.2.255 sysDes"
  expect "ondrix get --ag" --agents --agent
  # With --agents or --agent, the first operand is already an object.
  expect "ondrix get --agents $script sysDes" sysDescr
  expect "ondrix get --agent 127.0.0.1 -t 2 sysDes" sysDescr
  expect "ondrix get --agents ${script%/*}/ondrix.bash-compl" "$script"
  # SNMPv3: its options, levels and protocols, as the help lists them.
  expect "ondrix get -" -u -l -a -A --auth-file -x -X --priv-file -3k -3K -n -e -E
  expect "ondrix get -v " 1 2c 3
  expect "ondrix walk -l " noAuthNoPriv authNoPriv authPriv
  expect "ondrix get -a " MD5 SHA SHA-224 SHA-256 SHA-384 SHA-512
  expect "ondrix bulkwalk -x " DES AES AES-192 AES-256 AES192C AES256C
  expect "ondrix get -v 3 -u ops -l authPriv -A secret-passphrase 127.0.0.1 sysDes" sysDescr
  # An option's value is not taken for the subcommand or an operand.
  expect "ondrix -c get walk -t 2 127.0.0.1 sysDes" sysDescr
  expect "ondrix get -O " n q Q s S f u v e E U t T x a b X 0
  expect "ondrix get 127.0.0.1 ifOper" ifOperStatus
  expect "ondrix walk -t 2 127.0.0.1 sysDes" sysDescr
  expect "ondrix set 127.0.0.1 sysContact.0 " i u c t a o s x d b n "="
  expect "ondrix names hrSystemD" hrSystemDate
  expect "ondrix tr" translate
  expect "ondrix translate -On sysDes" sysDescr
  # bash-completion puts a name with colons back together.
  [ "$mode" = with ] && expect "ondrix get 127.0.0.1 IF-MIB::ifOperS" ifOperStatus
done
if [ "$failures" != 0 ]; then
  echo "$failures completion checks failed"
  exit 1
fi
echo "completion: every check passed"
